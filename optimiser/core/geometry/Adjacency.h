#pragma once
// Vertex adjacency in compressed rows and two triangle filters: marking
// repeated triangles and dropping degenerate ones.
#include "base/ArrayHandles.h"
#include "geometry/Halfedges.h"

#include <cstdint>
#include <vector>

namespace tsn {

struct VertexAdjacency {
    std::vector<std::uint64_t> neighbourCount;
    std::vector<std::uint64_t> firstNeighbour; // 4294967295 for a vertex without neighbours
    std::vector<std::uint64_t> neighbours;     // grouped by vertex, ascending within a group
};

void computeVertexAdjacency(const UIntVector& indices, std::size_t vertexCount, VertexAdjacency& adjacency);
// From an edge list of records between distinct vertices.
void computeVertexAdjacency(const std::vector<MeshEdge>& edges, std::size_t vertexCount, VertexAdjacency& adjacency);

// Every later repeat of a triangle with the same orientation becomes (a, a, c).
void markDuplicateTriangles(std::vector<std::uint32_t>& indices);

// Drops triangles with two equal corner indices or, with positions, two
// corners at identical coordinates; per-triangle data with one entry per
// triangle is filtered alike, other lengths are left untouched.
void filterDegenerateTriangles(std::vector<std::uint32_t>& indices, std::vector<std::uint32_t>* perTriangle,
                               const std::vector<double>* positions);
void filterDegenerateTriangles(UIntVector* indices, UIntVector* perTriangle, const DoubleVector* positions);

} // namespace tsn
