#pragma once
// The appending of charts to a mesh's index and UV arrays, and the merging
// of charts into one.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Status.h"

namespace tsn {

// For each chart in order: appends its vertexIndices to triangleIndices, each
// of its uvIndices plus the UV vertex count held so far (uvValues length / 2)
// to uvIndices, and its uvs to uvValues.
Status chartsToMeshArrays(const ChartList& charts, UIntVector& triangleIndices, UIntVector& uvIndices,
                          DoubleVector& uvValues);

// Appends every chart of charts to target (its three arrays, as above); code
// 1 and nothing changed when target is itself an element of charts.
Status mergeChartsInto(const ChartList& charts, Chart& target);

} // namespace tsn
