#pragma once
// OpenCTM files: reading positions, triangles, normals, the "Color"
// attribute map and the first UV map with its texture; writing the asset's
// geometry merged into one mesh with normals and a "baseColor" UV map
// naming the written base colour texture.
#include "asset/Asset.h"

#include <cstdint>
#include <string>

typedef void* CTMcontext;

namespace tsnx {

bool importCTM(const std::string& path, Asset& asset);
// The same from bytes in memory; path names the node and the folder of the
// texture file.
bool importCTM(const std::uint8_t* data, std::size_t size, const std::string& path, Asset& asset);
// method: 0 raw, 2 MG2, anything else the library's default.
bool exportCTM(const Asset& asset, const std::string& path, const std::string& directory, int method, int level);

bool checkCTMReadError(CTMcontext context);
bool checkCTMWriteError(CTMcontext context);

// The largest vertex and triangle count of a compressed file: its packed
// arrays hold far more values than bytes, so only a fixed cap bounds what
// the library allocates.
constexpr std::uint64_t kMaxCompressedCtmCount = std::uint64_t(1) << 26;
// The largest number of values (coordinates, indices, map entries) the
// header of a compressed file may announce in all: the library allocates
// every array, each map's included, before it reads the first block.
constexpr std::uint64_t kMaxCompressedCtmValues = 16 * kMaxCompressedCtmCount;

// The number of values the header announces; 0 without a complete header.
std::uint64_t ctmHeaderValueCount(const std::uint8_t* data, std::size_t size);

// Checks a file's header and block sizes against its length before the
// library reads it. Empty when the file may be handed on, else the reason.
std::string checkCTMHeader(const std::uint8_t* data, std::size_t size);

} // namespace tsnx
