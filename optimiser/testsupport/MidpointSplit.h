#pragma once
// Test support: finer copies of a triangle surface for the accuracy tests
// and benchmarks. A surface may carry texture coordinates indexed apart from
// its positions (one UV index per triangle corner), so that a UV seam is an
// edge whose two triangles share its positions but not its UVs.
#include <cstdint>
#include <vector>

namespace tsntest {

struct IndexedSurface {
    std::vector<double> positions;      // 3 per position
    std::vector<std::uint32_t> indices; // 3 per triangle, into the positions
    std::vector<double> uvs;            // 2 per UV; empty when the surface has none
    std::vector<std::uint32_t> uvIndices; // one per corner, into the UVs; empty without UVs
};

// One 4-to-1 split: each triangle becomes its three corner triangles and the
// middle one. A new position sits at each edge's midpoint, shared by every
// triangle on that edge; a new UV at the midpoint of each UV edge (a pair of
// UV indices), so that the two sides of a seam get their own UV midpoints
// over one shared position and the seam stays a seam. UVs are split only
// when there is one UV index per corner. Throws std::invalid_argument for an
// index beyond its array or an index count that is not a multiple of 3.
void splitAtMidpoints(IndexedSurface& surface);

// Splits until the surface has at least `triangles` triangles (nothing for an
// empty surface).
void splitUntil(IndexedSurface& surface, std::size_t triangles);

// The surface with one index array: a vertex for each distinct pair of
// position and UV index, in the order of first use; each vertex's UV is uvs
// (2 per vertex, empty without UVs). Throws std::invalid_argument for an
// index beyond its array.
struct SingleIndexedSurface {
    std::vector<double> positions;
    std::vector<double> uvs;
    std::vector<std::uint32_t> indices;
};
SingleIndexedSurface singleIndexed(const IndexedSurface& surface);

} // namespace tsntest
