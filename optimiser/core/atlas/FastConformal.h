#pragma once
// Fast conformal chart flattening: planar corner angles as close as possible
// (weighted by the 3-D angles) to the surface angles under linearised
// flatness conditions, found with one sparse factorisation, then laid out
// from the angles.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Status.h"

namespace tsn {

// Code 0: uvs hold the layout (or, when the layout from angles could not be
// solved, their entry values). Code 1 (no message): the UV triangles are not
// manifold or the chart is closed. Code 4 "Failed to factorize matrix. Input
// data must have issues.": a chart position is not finite, the factorisation
// failed, or the angles or the layout came out not finite; uvs keep their entry values. The index arrays
// and the length of uvs are always as on entry.
Status unwrapChartFastConformal(Chart& chart, const DoubleVector& positions);

} // namespace tsn
