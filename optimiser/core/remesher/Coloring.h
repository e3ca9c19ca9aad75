#pragma once
// Colour classes of one hierarchy level: no class holds two linked vertices
// (linked from either side), so the smoothing can update a whole class in
// parallel. The deterministic form shuffles with a fixed generator and
// colours serially; the parallel form shuffles and colours under per-vertex
// spin locks (at most 254 colours).

#include "remesher/Common.h"

#include <vector>

namespace instantMeshes {

using Phases = std::vector<std::vector<uint32_t>>;

// Reduction value of the parallel colouring.
struct ColorData {
  uint8_t nColors = 0;
  uint32_t nNodes[256] = {};
};

// The greedy colouring of the vertices in the given order (a permutation of
// 0 .. n - 1): each takes the smallest colour its already coloured
// neighbours lack. `rounds` colours in parallel rounds with the same result.
void greedy_colour_in_order(const AdjacencyMatrix& adj, const std::vector<uint32_t>& order, std::vector<int>& color,
                            bool rounds);

void generate_graph_coloring_deterministic(const AdjacencyMatrix& adj, uint32_t size, Phases& phases,
                                           const ProgressCallback& progress = {});

// Raises std::runtime_error "Ran out of colors during graph coloring! The
// input mesh is very likely corrupt." when a vertex finds all 254 taken.
void generate_graph_coloring(const AdjacencyMatrix& adj, uint32_t size, Phases& phases,
                             const ProgressCallback& progress = {});

} // namespace instantMeshes
