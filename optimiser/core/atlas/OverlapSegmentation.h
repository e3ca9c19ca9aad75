#pragma once
// Cuts a flattened chart whose UV triangles overlap into sub-charts that do
// not overlap, keeping every triangle's UVs: a multicut of the triangle graph
// in which UV-adjacent triangles attract and overlapping triangles repel,
// found by greedy additive edge contraction and refined by Kernighan-Lin.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"

#include <cstdint>
#include <vector>

namespace tsn {

struct TrianglePair {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    bool samePrimitive = false;
};

// Pairs (i, j), i < j, of overlapping UV triangles found over a 32 x 32 grid;
// a pair sharing several cells is listed once per cell.
void findOverlappingTrianglePairs(const Chart& chart, std::vector<TrianglePair>& pairs);

// Appends the sub-charts to subCharts and one face list per sub-chart to
// faceLists (faceOffset + t for its triangles t, ascending). primitiveIds,
// when given and not empty, hold one id per triangle of this chart.
void segmentOverlappingChart(const Chart& chart, const UIntVector* primitiveIds, ChartList& subCharts,
                             std::vector<std::vector<std::uint64_t>>& faceLists, std::uint64_t faceOffset);

} // namespace tsn
