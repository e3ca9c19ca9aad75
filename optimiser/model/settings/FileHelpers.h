#pragma once
// Small file-system helpers of the exporters, report writers and the command line.

#include <cstdint>
#include <memory>
#include <string>

namespace tsnio::utils {

// True when the path is empty or something exists there. Otherwise logs
// "Directory "<path>" does not exist, will be created." on info, creates the
// folder with every missing level and returns whether that worked (a failure
// is logged as an error). Paths are quoted as boost paths quote themselves:
// '"' and '&' inside are preceded by '&'.
bool ensureDirectory(const std::string& path);

// The characters after the last '.' of the whole text, or "" without a '.'.
std::string getExtension(const std::string& fileName);

// A whole file in memory.
struct FileBuffer {
  std::unique_ptr<std::uint8_t[]> data;
  std::uint64_t size = 0;

  // Reads the file. False, buffer unchanged, when it cannot be opened; false
  // with an empty buffer when the file cannot be read in full (it shrank, is
  // not a regular file, or is too large to hold).
  bool readFile(const std::string& path);
};

} // namespace tsnio::utils
