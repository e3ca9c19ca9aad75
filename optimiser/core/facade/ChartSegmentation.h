#pragma once
// Splitting a triangle mesh into charts ready for flattening: parameter
// checks, optional smoothing of the positions the segmentation sees,
// separation of duplicate triangles, splitting of non-manifold chart
// vertices and cutting of closed or non-disc charts. Also the triangle
// clean-up that runs before it and the single-chart cut.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Metrics.h"
#include "base/ProgressUpdate.h"
#include "base/Status.h"
#include "facade/AtlasParams.h"

#include <cstdint>

namespace tsn {

// Recursion limit of the cutting of pieces; deeper pieces stay uncut.
constexpr int kMaxChartCutDepth = 64;

// Code 1 without touching the outputs for angles outside cut [0, 180] or
// chart [0, 360]. triangleOrder, when given, receives for every chart
// triangle (charts in order) its triangle in indices.
Status computeCharts(const UIntVector& indices, const DoubleVector& positions, const UIntVector& polygonIds,
                     ChartList& charts, const SegmentationParams& params, UIntVector* triangleOrder,
                     CommonProgressUpdate* progress, Metrics* metrics);

// Replaces NaN positions by 0 and drops triangles with two equal indices or
// an index beyond the vertices (with their polygon ids when those are given).
void cleanupTriangles(UIntVector& indices, DoubleVector& positions, UIntVector& polygonIds,
                      std::uint64_t& replacedNaNs, std::uint64_t& removedTriangles);

// Every repeat of a chart triangle (same three vertices in any order)
// becomes a chart of its own at the end of the list; the order follows.
void separateDuplicateTriangles(ChartList& charts, UIntVector* triangleOrder);

// Cuts chart `index` of charts when it is manifold but closed or not a disc,
// recursively, and replaces it by its pieces; localOrder (when given)
// receives the chart's own triangle of every piece triangle. chartPolygonIds
// hold one id per triangle of the chart, or are empty.
bool cutChartIfNeeded(ChartList& charts, const UIntVector& chartPolygonIds, std::size_t index, UIntVector* localOrder,
                      Metrics* metrics, int depth = 0);

// Re-segments one chart into pieces (appended to pieces); localOrder receives
// the chart's own triangle of every piece triangle.
Status cutChart(const Chart& chart, const UIntVector& chartPolygonIds, ChartList& pieces, UIntVector& localOrder,
                Metrics* metrics);

} // namespace tsn
