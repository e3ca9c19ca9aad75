#pragma once
// UV orientation and overlap checks of flattened charts, and the final
// orientation fix that makes every chart run counter-clockwise.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"

namespace tsn {

// A flipped triangle, or else a self-crossing border.
bool chartHasUVOverlap(const Chart& chart);
// Some UV triangle has the opposite orientation of the first triangle of
// non-zero signed area.
bool chartHasFlippedTriangle(const Chart& chart);
// Two border edges without a common vertex cross.
bool chartBorderSelfIntersects(const Chart& chart);
// Two UV triangles of the layout overlap.
bool hasOverlappingUVTriangles(const UIntVector& uvIndices, const DoubleVector& uvs);
bool chartHasOverlappingTriangles(const Chart& chart);
// Mirrors the chart (u := -u) when none of its triangles runs
// counter-clockwise relative to the reference (the first triangle of non-zero
// signed area) and that reference is clockwise; a chart whose triangles all
// have zero area is mirrored too. A chart with both orientations is kept.
void orientChartUVs(Chart& chart);

} // namespace tsn
