#pragma once
// UV charts of an existing texture-coordinate layout, and the appending of
// charts to a mesh's index and UV arrays.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Status.h"

namespace tsn {

// Splits the triangles of uvIndices into the connected components of the
// layout: two triangles join when they share a UV edge (two UV vertex
// numbers); triangles with one polygonIds value (when it holds one entry per
// triangle) stay together. Charts are numbered by their lowest triangle. Each
// chart's vertexIndices get the source UV vertex numbers of its corners,
// uvIndices chart-local numbers in first-use order and uvs two zeros per
// local vertex; order receives the old triangle numbers chart after chart.
// vertexPositions (three values per UV vertex), the two angles and the two
// further parameters are accepted for the segmentation that may replace this
// detection and are not used by it.
Status detectUVCharts(const UIntVector& uvIndices, const DoubleVector& vertexPositions, const UIntVector& polygonIds,
                      double cutAngleDeg, double chartAngleDeg, double parameter3, double parameter4,
                      ChartList& charts, UIntVector& order);

// For each chart in order: appends its vertexIndices to triangleIndices, each
// of its uvIndices plus the UV vertex count held so far (uvValues length / 2)
// to uvIndices, and its uvs to uvValues.
Status chartsToMeshArrays(const ChartList& charts, UIntVector& triangleIndices, UIntVector& uvIndices,
                          DoubleVector& uvValues);

// Appends every chart of charts to target (its three arrays, as above); code
// 1 and nothing changed when target is itself an element of charts.
Status mergeChartsInto(const ChartList& charts, Chart& target);

} // namespace tsn
