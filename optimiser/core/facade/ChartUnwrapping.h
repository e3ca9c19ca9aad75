#pragma once
// Flattening of every chart of a chart list in parallel with one method,
// followed (when asked) by the overlap check and the cutting of overlapping
// charts into pieces, and the orientation fix of every chart.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/ProgressUpdate.h"
#include "base/Status.h"
#include "facade/AtlasParams.h"

#include <atomic>
#include <cstdint>

namespace tsn {

// triangleOrder, when given, receives for every triangle of the resulting
// chart order its triangle in the chart order of the input list. Code 4
// without message when no chart could be flattened.
Status unwrapCharts(ChartList& charts, const DoubleVector& positions, const UIntVector& polygonIds,
                    const UnwrapParams& params, UIntVector* triangleOrder, CommonProgressUpdate* progress);

// Flattens one chart; a chart without UV indices first gets the mesh
// vertices as its UV vertices. success is cleared on failure.
void parameterizeChart(Chart& chart, const DoubleVector& positions, std::atomic<std::uint64_t>& processed,
                       std::uint64_t totalTriangles, const UnwrapParams& params, bool& success, double parameter,
                       CommonProgressUpdate* progress);

} // namespace tsn
