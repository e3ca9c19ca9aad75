/*
 * Answers small geometric questions about UV points, triangles and segments. Both triangle tests
 * rest on the same weight calculation; the functions share no state.
 */
#include "geometry/Predicates2D.h"

#include <cmath>

namespace tsn {
namespace {

double dot(UVPoint a, UVPoint b) { return a.u * b.u + a.v * b.v; }
double cross(UVPoint a, UVPoint b) { return a.u * b.v - a.v * b.u; }
UVPoint sub(UVPoint a, UVPoint b) { return {a.u - b.u, a.v - b.v}; }

// Weights of c (s) and b (t).
void weightsOfCAndB(UVPoint p, UVPoint a, UVPoint b, UVPoint c, double& s, double& t) {
    // Writes p - a as s * (c - a) + t * (b - a) and solves for s and t through dot products. With
    // a = (0,0), b = (1,0), c = (0,1) and p = (0.25,0.5) this gives s = 0.5 and t = 0.25.
    const UVPoint e1 = sub(c, a);
    const UVPoint e2 = sub(b, a);
    const UVPoint w = sub(p, a);
    const double d11 = dot(e1, e1), d22 = dot(e2, e2), d12 = dot(e1, e2);
    const double r1 = dot(e1, w), r2 = dot(e2, w);
    const double k = 1.0 / (d11 * d22 - d12 * d12);
    s = k * (d22 * r1 - r2 * d12);
    t = k * (d11 * r2 - r1 * d12);
}

} // namespace

void barycentric2D(UVPoint p, UVPoint a, UVPoint b, UVPoint c, double weights[3]) {
    double s = 0.0, t = 0.0;
    weightsOfCAndB(p, a, b, c, s, t);
    weights[0] = 1.0 - s - t;
    weights[1] = s;
    weights[2] = t;
}

bool pointInTriangle2D(UVPoint p, UVPoint a, UVPoint b, UVPoint c, double tolerance) {
    double s = 0.0, t = 0.0;
    weightsOfCAndB(p, a, b, c, s, t);
    const double wa = (1.0 - s) - t;
    // The comparisons are negated so that NaN weights are rejected too.
    if (!(s + tolerance > 0.0)) return false;
    if (!(wa + tolerance > 0.0)) return false;
    // s + wa equals 1 - t, so this is the test of b's weight against -tolerance.
    return (s + wa) - tolerance < 1.0;
}

bool segmentsIntersect2D(UVPoint p0, UVPoint p1, UVPoint q0, UVPoint q1, double tolerance) {
    const UVPoint e = sub(p1, p0);
    const UVPoint g = sub(q1, q0);
    const double d = cross(e, g);
    if (d != 0.0) {
        const double qg = cross(q0, g);
        const double pe = cross(p0, e);
        // Crossing point of the two infinite lines; s and t then locate it along each segment.
        const UVPoint x{(e.u * qg - g.u * pe) / d, (e.v * qg - g.v * pe) / d};
        const double s = dot(sub(x, p0), e) / dot(e, e);
        const double t = dot(sub(x, q0), g) / dot(g, g);
        return s - tolerance >= 0.0 && s + tolerance < 1.0 && t + tolerance < 1.0 && t - tolerance >= 0.0;
    }
    const UVPoint w = sub(q0, p0);
    // Cosine between the first segment and the direction from p0 to q0. Above 0.9999, within about
    // 0.8 degrees, the segments count as lying on one line.
    const double ratio = dot(e, w) / (std::sqrt(dot(w, w)) * std::sqrt(dot(e, e)));
    // A NaN ratio (q0 = p0) counts as collinear.
    if (std::fabs(ratio) <= 0.9999) return false;
    if (dot(e, w) > 0.0 && dot(sub(q0, p1), e) < 0.0) return true;
    return dot(sub(q1, p0), e) > 0.0 && dot(sub(q1, p1), e) < 0.0;
}

void uvTriangleBounds(const Chart& chart, std::size_t triangle, UVBox& box) {
    box = UVBox{};
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t i = chart.uvIndices[3 * triangle + c];
        box.extend(chart.uvs[2 * i], chart.uvs[2 * i + 1]);
    }
}

} // namespace tsn
