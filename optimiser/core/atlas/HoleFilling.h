#pragma once
// Turns a chart with several boundary loops into a disc by closing every loop
// but the longest with a fan around the loop's centre.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "geometry/Halfedges.h"

namespace tsn {

// The chart's vertexIndices must be a copy of its uvIndices, with positions
// holding one 3-D point per UV vertex. The first loop whose 3-D length is
// strictly greater than that of every earlier loop (starting from 0) stays
// open; every other loop gets a new vertex at its centre (appended to
// positions, with UV (0, 0)) and one triangle per boundary half-edge, wound
// like the chart's own triangles. Nothing happens with fewer than two loops.
// The half-edge structure is not updated.
void fillChartHoles(Chart& chart, DoubleVector& positions, const HalfedgeMesh& mesh);

} // namespace tsn
