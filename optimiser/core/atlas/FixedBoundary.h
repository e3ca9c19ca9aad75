#pragma once
// Fixed-boundary chart flattening: the chart's boundary is pinned to the
// circle of radius 0.5 around (0.5, 0.5), spaced by 3-D arc length, and every
// interior vertex is placed at the mean-value average of its neighbours. A
// disc-shaped chart comes out without fold-overs. Holes are closed for the
// solve and removed again afterwards.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Status.h"
#include "geometry/Halfedges.h"

namespace tsn {

// Code 0: uvs hold the layout. Code 1 (no message): the UV triangles do not
// form a manifold structure, the chart is closed, or its boundary has no
// finite positive length. Code 4 (no message): the solve failed or gave
// values that are not finite. On failure the chart's index arrays and uvs
// are as on entry (after the UV indices were initialised when absent).
// When halfedges is given it receives the structure of the chart's UV
// triangles as they are on entry, with all their boundary loops.
Status unwrapChartFixedBoundary(Chart& chart, const DoubleVector& positions, HalfedgeMesh* halfedges);

} // namespace tsn
