#pragma once
// Kernighan-Lin local search with joins for the multicut objective (the sum
// of the weights of cut edges): in passes, every pair of neighbouring sets is
// improved by single-vertex moves of which the best prefix stays, or the two
// sets are joined; then new sets are split off the sets that changed.
#include <cstdint>
#include <limits>
#include <vector>

#include "atlas/AdjacencyGraph.h"

namespace tsn {

struct KernighanLinSettings {
    std::uint64_t numberOfInnerIterations = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t numberOfOuterIterations = 100;
    double epsilon = 1e-6;
    bool verbose = false; // trace on standard output
    bool introduceNewSets = true;
};

struct TwoCutBuffers {
    explicit TwoCutBuffers(std::uint64_t n)
        : differences(n, 0.0), isMoved(n, 0), referencedBy(n, 0), vertexLabels(n, 0) {}
    std::vector<double> differences;
    std::vector<std::uint8_t> isMoved;
    std::uint64_t maxNotUsedLabel = 0;
    std::vector<std::uint64_t> referencedBy;
    std::vector<std::uint64_t> vertexLabels;
};

using VertexLabels = std::vector<std::uint64_t>;

// Energy: the sum of the weights of the edges whose ends carry different labels.
double multicutEnergy(const AdjacencyGraph& graph, const std::vector<double>& weights, const VertexLabels& labels);

void kernighanLinMulticut(const AdjacencyGraph& graph, const std::vector<double>& weights,
                          const std::vector<std::uint8_t>& inputCuts, std::vector<std::uint8_t>& outputCuts,
                          KernighanLinSettings settings);
VertexLabels kernighanLin(const AdjacencyGraph& graph, const std::vector<double>& weights, const VertexLabels& labels,
                          KernighanLinSettings settings);
double updateBipartition(TwoCutBuffers& buffers, const AdjacencyGraph& graph, const std::vector<double>& weights,
                         const KernighanLinSettings& settings, std::vector<std::uint64_t>& a,
                         std::vector<std::uint64_t>& b);
VertexLabels relabelConnectedComponents(const AdjacencyGraph& graph, const VertexLabels& labels);
std::vector<std::vector<std::uint64_t>> buildPartitions(const VertexLabels& labels);
std::vector<std::uint8_t> findChangedSets(const AdjacencyGraph& graph, const VertexLabels& previous,
                                          const VertexLabels& current);

} // namespace tsn
