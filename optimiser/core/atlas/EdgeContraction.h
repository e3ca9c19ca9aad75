#pragma once
// Greedy additive edge contraction: a first multicut partition of a weighted
// graph, contracting the heaviest edge (summing the weights of edges that
// become parallel) until the heaviest is negative or a minimum set count is
// reached.
#include <cstdint>
#include <map>
#include <vector>

#include "atlas/AdjacencyGraph.h"

namespace tsn {

class DynamicGraph {
public:
    explicit DynamicGraph(std::uint64_t vertexCount) : maps_(vertexCount) {}
    bool hasEdge(std::uint64_t a, std::uint64_t b) const { return maps_[a].count(b) != 0; }
    double weight(std::uint64_t a, std::uint64_t b) const;
    void setEdgeWeight(std::uint64_t a, std::uint64_t b, double weight);
    void removeVertex(std::uint64_t v);
    const std::map<std::uint64_t, double>& neighbours(std::uint64_t v) const { return maps_[v]; }
    std::uint64_t degree(std::uint64_t v) const { return maps_[v].size(); }

private:
    std::vector<std::map<std::uint64_t, double>> maps_;
};

// Union by rank with path compression.
class Partition {
public:
    explicit Partition(std::uint64_t count);
    std::uint64_t find(std::uint64_t x);
    void merge(std::uint64_t x, std::uint64_t y);
    std::uint64_t numberOfSets() const { return sets_; }

private:
    std::vector<std::uint64_t> parent_;
    std::vector<std::uint64_t> rank_;
    std::uint64_t sets_;
};

// One label per vertex, dense and numbered by ascending root index.
std::vector<std::uint64_t> greedyAdditiveEdgeContraction(const AdjacencyGraph& graph,
                                                         const std::vector<double>& weights,
                                                         std::uint64_t minimumSets, std::uint64_t maximumSets);

} // namespace tsn
