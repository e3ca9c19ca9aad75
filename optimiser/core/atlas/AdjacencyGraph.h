#pragma once
// The undirected graph on which overlapping charts are cut: vertices and
// edges numbered in insertion order, parallel edges and self-loops allowed,
// adjacency lists sorted by (neighbour, edge).
#include <cstdint>
#include <vector>

namespace tsn {

struct GraphAdjacency {
    std::uint64_t vertex;
    std::uint64_t edge;
    friend bool operator==(const GraphAdjacency&, const GraphAdjacency&) = default;
};

class AdjacencyGraph {
public:
    void insertVertices(std::uint64_t count) { adjacency_.resize(adjacency_.size() + count); }
    // The new edge's index; stored with the smaller vertex first.
    std::uint64_t insertEdge(std::uint64_t a, std::uint64_t b);

    std::uint64_t numberOfVertices() const { return adjacency_.size(); }
    std::uint64_t numberOfEdges() const { return edges_.size(); }
    std::uint64_t vertexOfEdge(std::uint64_t edge, int end) const { return end == 0 ? edges_[edge].first : edges_[edge].second; }
    const std::vector<GraphAdjacency>& adjacency(std::uint64_t vertex) const { return adjacency_[vertex]; }

private:
    struct Edge {
        std::uint64_t first, second;
    };
    std::vector<std::vector<GraphAdjacency>> adjacency_;
    std::vector<Edge> edges_;
};

} // namespace tsn
