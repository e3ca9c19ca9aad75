#pragma once
// The folder of the real Inventor files the real-file tests read:
// KW_REALDATA_DIR/inventor, else the shared folder beside the repository.
#include <boost/filesystem.hpp>
#include <cstdlib>

namespace ferrox::internal {

inline boost::filesystem::path INVImpl_RealDataFolder() {
  if (const char* dir = std::getenv("KW_REALDATA_DIR")) return boost::filesystem::path(dir) / "inventor";
  return boost::filesystem::path(KW_REALDATA_DEFAULT_DIR) / "inventor";
}

}  // namespace ferrox::internal
