#pragma once
// Triangle order for the post-transform vertex cache: Forsyth's linear-speed
// vertex cache optimisation ("Linear-Speed Vertex Cache Optimisation", 2006)
// with integer scores, a 16-slot simulated cache plus 3 overflow slots.
#include "base/ArrayHandles.h"

#include <cstdint>
#include <vector>

namespace tsn {

// order[k] is the triangle to emit k-th, a permutation of the triangles.
// Indices must be below vertexCount. When a vertex carries more than 255
// corners the call returns at once and order keeps what the caller passed.
void computeVertexCacheOrder(const std::vector<std::uint32_t>& indices, std::vector<std::uint32_t>& order,
                             std::int32_t vertexCount);
void computeVertexCacheOrder(const UIntVector& indices, UIntVector& order, std::int32_t vertexCount);

} // namespace tsn
