#pragma once
// Cuts one chart into at least two pieces (when it has two triangles or more)
// by segmenting the chart alone with two interleaved seeds; every piece gets
// fresh UV indices and leaves without bow-tie vertices.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Metrics.h"

#include <cstdint>
#include <vector>

namespace tsn {

// compact: the chart's vertex ids renumbered 0 ... m - 1 in increasing id
// order; newToOld: the chart vertex id of each compact id. Returns m; both
// outputs stay untouched for a chart without corners.
std::uint64_t compactChartVertices(const Chart& chart, UIntVector& compact, std::vector<std::uint64_t>& newToOld);

// Appends the pieces to pieces. primitiveIds, when given and not empty, hold
// one id per triangle of this chart (element t for its triangle t);
// triangleOrder receives the chart's own triangle index of every piece
// triangle read piece after piece.
void splitChart(const Chart& chart, const UIntVector* primitiveIds, ChartList& pieces, UIntVector* triangleOrder,
                Metrics* metrics);

} // namespace tsn
