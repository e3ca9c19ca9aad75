#pragma once
// Connectivity of triangle index buffers. Corner half-edge 3t + k runs from
// corner k of triangle t to corner (k + 1) mod 3. Both builders are pure
// functions; neither checks that the indices are below the vertex count.
#include "base/ArrayHandles.h"
#include "base/Status.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tsn {

constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

struct MeshEdge {
    std::uint32_t flags = 0;
    std::uint32_t lowVertex = 0;
    std::uint32_t highVertex = 0;
    std::uint32_t halfedge = kNoIndex; // a corner half-edge on the edge, or none
    friend bool operator==(const MeshEdge&, const MeshEdge&) = default;
};

struct Halfedge {
    std::uint32_t vertex = 0;         // head vertex
    std::uint32_t corner = kNoIndex;  // index-buffer position of the head; none for a border half-edge
    std::uint32_t next = kNoIndex;
    std::uint32_t prev = kNoIndex;
};

// Twin of half-edge h is h ^ 1. The tail vertex of h is the head of its twin.
struct HalfedgeMesh {
    std::vector<Halfedge> halfedges;
    std::vector<std::uint32_t> vertexHalfedge; // one outgoing half-edge per vertex
    std::vector<bool> vertexIsManifold;
    bool isManifold = false;
    std::vector<std::uint32_t> boundaryLoops; // one border half-edge per loop
};

// For every corner half-edge the other half-edge on its undirected edge
// (kNoIndex for a border); three or more half-edges on one edge form a
// cycle. When edges is given, one record per undirected edge between two
// distinct vertices is appended, sorted by (lowVertex, highVertex).
void computeOppositeHalfedges(const std::uint32_t* indices, std::size_t indexCount, std::size_t vertexCount,
                              std::vector<std::uint32_t>& opposite, std::vector<MeshEdge>* edges);
void computeOppositeHalfedges(const std::vector<std::uint32_t>& indices, std::size_t vertexCount,
                              std::vector<std::uint32_t>& opposite, std::vector<MeshEdge>* edges);
void computeOppositeHalfedges(const UIntVector& indices, std::size_t vertexCount,
                              std::vector<std::uint32_t>& opposite, std::vector<MeshEdge>* edges);
// Where computeOppositeHalfedges hands the undirected edges (in the order
// above) instead of collecting them: `count` is told their number once, then
// `put` receives each edge with its place in that order. A large mesh's edges
// are put from several threads at once, each place once, so that a caller
// with tables of its own fills them side by side without a copy.
struct HalfedgeEdgeSink {
    std::function<void(std::size_t total)> count;
    std::function<void(std::size_t place, const MeshEdge& edge)> put;
};

// The same table with -1 for a border, for fewer than 2^31 corners, and the
// undirected edges handed to `edges` (when both its functions are set).
void computeOppositeHalfedges(const std::uint32_t* indices, std::size_t indexCount, std::size_t vertexCount,
                              std::vector<std::int32_t>& opposite, const HalfedgeEdgeSink& edges);

// The vertex count to build the tables with: vertexCount, widened to cover
// every index, so that indices beyond the positions cannot reach past them.
std::size_t coveredVertexCount(const UIntVector& indices, std::size_t vertexCount);

// Paired half-edge structure with boundary loops. Code 1 when an edge carries
// three or more half-edges, two triangles run a shared edge the same way, or
// a vertex belongs to no triangle; the structure is then not to be used.
// The mesh must be newly constructed (boundaryLoops is appended to).
Status buildHalfedgeMesh(const UIntVector& indices, std::size_t vertexCount, HalfedgeMesh& mesh);

} // namespace tsn
