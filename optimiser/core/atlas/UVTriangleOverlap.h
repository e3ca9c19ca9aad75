#pragma once
// Whether two triangles of one UV layout overlap. Neighbours sharing an
// edge (run in opposite directions) overlap only when folded over it; any
// other pair overlaps when a corner lies inside the other triangle by more
// than a small margin, or when two edges cross away from their ends. Pairs
// that only touch at a corner or along an edge do not overlap.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"

#include <cstddef>

namespace tsn {

// indices: three UV-vertex indices per triangle; uvs: (u, v) per UV vertex.
// The caller keeps a, b and their indices in range.
bool uvTrianglesOverlap(const UIntVector& indices, const DoubleVector& uvs, std::size_t a, std::size_t b);
// The same test on a chart's uvIndices and uvs.
bool chartTrianglesOverlap(const Chart& chart, std::size_t a, std::size_t b);

} // namespace tsn
