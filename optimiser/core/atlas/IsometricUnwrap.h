#pragma once
// Isometric flattening of one chart: as-rigid-as-possible iterations (a
// best rotation per triangle, then one sparse solve for all UVs) from the
// fixed-boundary start map, scaled so that the longer side of the chart's box
// is 1.
#include "base/ArrayHandles.h"
#include "base/HandleLists.h"
#include "base/Status.h"

namespace tsn {

struct IsometricRun {
    int iterations = 0;       // local/global iterations run
    double energy = 0.0;      // energy of the last iteration
    bool factorised = false;  // the cotangent system could be factorised
    bool keptStartMap = false; // the result degenerated and the start map was kept
};

// The iterations on a chart whose uvs hold a start map. weights (one value
// per position, may be null) and weightFactor scale the triangles' edge
// lengths; with weightFactor > 0 the chart's scale takes the box extent.
// Code 1 when an index of the chart is out of range; otherwise success, also
// when the system cannot be factorised (the start map is then kept with a
// warning at log level 4).
Status refineIsometric(Chart& chart, const DoubleVector& positions, const DoubleVector* weights,
                       double weightFactor, IsometricRun* run = nullptr);

// The isometric method: the fixed-boundary start map, then the iterations.
// When the start map fails its code is returned with the message
// "Unwrapping unsuccessful. Is the input manifold?".
Status unwrapIsometric(Chart& chart, const DoubleVector& positions, const DoubleVector* weights,
                       double weightFactor);

} // namespace tsn
