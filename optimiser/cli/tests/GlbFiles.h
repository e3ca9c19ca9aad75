#pragma once
// GLB files in the command-line tests: models written for tsnx and its
// outputs read back, as an asset through the project's glTF code or as the
// file's JSON chunk.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"

namespace tsnx::testing {

inline void writeGlb(const tsnx::Asset& asset, const std::string& path) {
  ASSERT_TRUE(tsnx::exportGLTF(asset, path, "", true, false, tsnx::GeoCompressionOptions())) << path;
}

inline tsnx::Asset readGlb(const std::string& path) {
  tsnx::Asset asset;
  EXPECT_TRUE(tsnx::importGLTF(path, asset, true)) << path;
  return asset;
}

// The JSON chunk of a GLB file (null when it is not one, discarded when the
// chunk does not parse).
inline nlohmann::json glbJson(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string glb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint32_t length = 0;
  if (glb.size() < 20) return nullptr;
  std::memcpy(&length, glb.data() + 12, 4);
  if (glb.size() - 20 < length) return nullptr;
  return nlohmann::json::parse(glb.substr(20, length), nullptr, false);
}

inline std::size_t triangleCount(const tsnx::Asset& asset) {
  std::size_t count = 0;
  for (const auto& mesh : asset.meshes) count += mesh->indices.size() / 3;
  return count;
}

}  // namespace tsnx::testing
