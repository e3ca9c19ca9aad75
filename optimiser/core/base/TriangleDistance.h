#pragma once
// The point of a triangle nearest to a given point, by the regions of the
// triangle's corners, edges and face (each region's test from dot products
// of the edges with the point's offsets from the corners). Written for any
// three-vector type with Eigen's operations (difference, sum, product with a
// number, dot, squaredNorm), so that callers keep their own vector type and
// the test inlines into their loops.
#include <algorithm>
#include <cmath>

namespace tsn {

// p minus the point of the triangle abc nearest to p (its squared norm is
// the squared distance). A degenerate triangle, whose face region has no
// extent, is measured to the nearest of its edges; the region of an edge of
// no length is left to the others. Always inlined: the compiler's own
// measure left it a call in the loops over samples.
template <class Vec>
[[gnu::always_inline]] inline Vec offsetFromTriangle(const Vec& p, const Vec& a, const Vec& b, const Vec& c) {
    const Vec ab = b - a, ac = c - a, ap = p - a;
    const double d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0.0 && d2 <= 0.0) return ap;
    const Vec bp = p - b;
    const double d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0.0 && d4 <= d3) return bp;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0 && d1 - d3 > 0.0) {
        const double v = d1 / (d1 - d3);
        return ap - v * ab;
    }
    const Vec cp = p - c;
    const double d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0.0 && d5 <= d6) return cp;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0 && d2 - d6 > 0.0) {
        const double w = d2 / (d2 - d6);
        return ap - w * ac;
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0 && (d4 - d3) + (d5 - d6) > 0.0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return bp - w * (c - b);
    }
    const double denom = va + vb + vc;
    if (!(std::abs(denom) > 0.0)) {
        auto segment = [&](const Vec& s, const Vec& e) -> Vec {
            const Vec d = e - s;
            const double length = d.squaredNorm();
            const double t = length > 0.0 ? std::clamp((p - s).dot(d) / length, 0.0, 1.0) : 0.0;
            return p - s - t * d;
        };
        const Vec onAB = segment(a, b), onBC = segment(b, c), onAC = segment(a, c);
        const double sAB = onAB.squaredNorm(), sBC = onBC.squaredNorm(), sAC = onAC.squaredNorm();
        if (sBC < sAB && !(sAC < sBC)) return onBC;
        if (sAC < sAB && sAC < sBC) return onAC;
        return onAB;
    }
    const double v = vb / denom, w = vc / denom;
    return ap - v * ab - w * ac;
}

} // namespace tsn
