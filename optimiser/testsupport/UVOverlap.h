#pragma once
// A brute-force UV overlap oracle for tests, written apart from the atlas
// code: two UV triangles overlap when an edge of one properly crosses an
// edge of the other, or a corner or the centroid of one lies strictly inside
// the other. Touching edges and shared corners are no overlap; triangles of
// zero area are skipped.
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace tsntest {

using UVTriangle = std::array<std::array<double, 2>, 3>;

bool uvTrianglesOverlap(const UVTriangle& a, const UVTriangle& b);

// The overlapping pairs (i < j) of a layout, the first `limit` of them.
std::vector<std::pair<std::size_t, std::size_t>> overlappingUVPairs(const std::vector<UVTriangle>& triangles,
                                                                   std::size_t limit = 10);

} // namespace tsntest
