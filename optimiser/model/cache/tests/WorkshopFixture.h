#pragma once
// The workshop scene the cache tests, the command-line tests and the fuzz
// corpus use, built through the asset API: three meshes (one instanced by
// two nodes, one with per-face materials sharing the first one's positions,
// one non-triangular with polygon numbers), a skin, two lights, two
// animations whose keys do not reduce, and materials with a decoded texture,
// a texture read from a PNG file and a memory-source texture bound to two
// slots; two textures share one image and two samplers one key buffer.
#include "asset/Asset.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tsnx::test {

// pngPath: where the file-source texture says its PNG is (written by
// writeWorkshopPng when it should exist).
Asset makeWorkshopAsset(const std::string& pngPath);
// A 2 x 2 RGB PNG.
std::vector<std::uint8_t> workshopPngBytes();
void writeWorkshopPng(const std::string& path);
// The asset saved as a cache archive.
std::string saveToBytes(const Asset& asset);
// A root with a chain of depth - 1 descendants (the tree is depth levels deep).
Asset makeNodeChainAsset(int depth);

} // namespace tsnx::test
