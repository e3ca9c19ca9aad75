#pragma once
// The intermediate-result file: one decimated mesh as nine plain arrays in a
// boost binary archive (default flags), in this order: indices, positions,
// uvs, normals, face materials, then the index, position, UV and normal
// offsets of the meshes. Each array is an unsigned 64-bit count and its raw
// values. Arrays a result lacks are stored empty.
#include "base/Status.h"

#include <cstdint>
#include <vector>

namespace tsn {

struct IntermediateResult {
    std::vector<std::uint32_t>& indices;
    std::vector<double>& positions;
    std::vector<double>& uvs;
    std::vector<double>& normals;
    std::vector<std::uint32_t>& faceMaterials;
    std::vector<std::uint32_t>& meshIndexOffsets;
    std::vector<std::uint32_t>& meshVertexOffsets;
    std::vector<std::uint32_t>& meshUVOffsets;
    std::vector<std::uint32_t>& meshNormalOffsets;
};

// Code 4 with the archive's or the stream's text when writing fails (also a
// failed close).
Status saveIntermediateResult(const char* fileName, const IntermediateResult& result);
// All or nothing: the nine arrays are read and checked first and replace the
// result's arrays only when everything passed; otherwise code 4 and the
// arrays are unchanged.
Status loadIntermediateResult(const char* fileName, const IntermediateResult& result);
// The same on bytes in memory (the fuzz entry).
Status loadIntermediateResultFromMemory(const std::uint8_t* data, std::size_t size, const IntermediateResult& result);

} // namespace tsn
