#pragma once
// The phases around the collapses: cleaning the input part by part (degenerate
// triangles, unused vertices, coincident vertices welded or ringed), and
// turning the collapse graph back into arrays, as the final result or as an
// intermediate-result file.
#include "decimation/DecimationContext.h"

#include "base/Status.h"

#include <cstdint>
#include <vector>

namespace tsn {

// Keeps the vertices an index refers to (with their texture coordinates,
// normals and ring links, in vertex order), renumbers the indices and drops
// triangles with an index at or beyond the vertex count (with their labels).
// A dropped ring member is spliced out of its ring first.
void compactVertices(std::vector<double>& positions, std::vector<std::uint32_t>& indices, std::vector<double>* uvs,
                     std::vector<double>* normals, std::vector<std::uint32_t>* labels, std::vector<std::int32_t>* ring);

// Copies the used vertices into the new arrays (normals scaled to unit
// length), renumbers the corners and rewrites the given offset arrays.
void compactVertexArrays(const std::vector<double>& positions, std::vector<double>& newPositions,
                         const std::vector<double>* uvs, std::vector<double>* newUVs, const std::vector<double>* normals,
                         std::vector<double>* newNormals, std::vector<std::uint32_t>& corners,
                         const std::vector<bool>& used, std::uint64_t usedCount, std::vector<std::uint32_t>* vertexOffsets,
                         std::vector<std::uint32_t>* uvOffsets, std::vector<std::uint32_t>* normalOffsets);

template <int D>
void removeDuplicateVerticesPerPart(DecimationContext& context, bool mergeCoincident);

// A result as plain arrays: the corners and vertex arrays of the triangles
// that are left, their labels and, for parts, the new end offsets.
struct DecimationResultArrays {
    std::vector<std::uint32_t> indices;
    std::vector<double> positions, uvs, normals;
    std::vector<std::uint32_t> faceLabels;
    std::vector<std::uint32_t> partCornerEnds, partCoordEnds, partUVEnds, partNormalEnds;
};

// The result of the collapses so far, read with the vertex positions given
// (the context's own, or a copy of them in other units). The graph is left
// as it is, except that merge links are shortened.
template <int D>
void collectDecimationResult(DecimationContext& context, const std::vector<double>& positions,
                             std::uint64_t faceCount, DecimationResultArrays& out);

// Moves a collected result into the context's arrays (the caller's).
template <int D>
void writeDecimationResult(DecimationContext& context, DecimationResultArrays& arrays);

// With a stage file the result is saved (in the input's units) and the
// context is left as it is; the save's status is returned. Without one the
// result replaces the caller's arrays.
template <int D>
Status assembleDecimationResult(DecimationContext& context, std::uint64_t faceCount, const char* stageFile);

} // namespace tsn
