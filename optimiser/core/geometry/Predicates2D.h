#pragma once
// Small predicates on 2-D (UV) points: barycentric weights, point in
// triangle, segment crossing, and the UV box of one chart triangle.
#include "base/HandleLists.h"

#include <cfloat>
#include <cstddef>

namespace tsn {

struct UVPoint {
    double u = 0.0;
    double v = 0.0;
};

// (min u, min v, max u, max v). The default box is empty: every widening
// starts from it.
struct UVBox {
    double minU = DBL_MAX;
    double minV = DBL_MAX;
    double maxU = -DBL_MAX;
    double maxV = -DBL_MAX;

    void extend(double u, double v) {
        if (u < minU) minU = u;
        if (v < minV) minV = v;
        if (u > maxU) maxU = u;
        if (v > maxV) maxV = v;
    }
};

// Weights of p with respect to the corners, in the order (a, c, b). A
// degenerate triangle yields infinite or NaN weights.
void barycentric2D(UVPoint p, UVPoint a, UVPoint b, UVPoint c, double weights[3]);

// True when all three weights exceed -tolerance (and their sum stays below
// 1 + tolerance): a positive tolerance accepts points slightly outside, a
// negative one demands a margin inside. A degenerate triangle holds nothing.
bool pointInTriangle2D(UVPoint p, UVPoint a, UVPoint b, UVPoint c, double tolerance);

// True when segment p0-p1 crosses segment q0-q1. The crossing parameter s on
// each segment must satisfy tolerance <= s < 1 - tolerance, so touching at the
// end point does not count while touching at the start point does. Parallel
// segments count only when they lie on one line and an end point of the
// second lies strictly inside the first; the tolerance is not used for them.
bool segmentsIntersect2D(UVPoint p0, UVPoint p1, UVPoint q0, UVPoint q1, double tolerance);

// Box of the three UVs of a chart triangle.
void uvTriangleBounds(const Chart& chart, std::size_t triangle, UVBox& box);

} // namespace tsn
