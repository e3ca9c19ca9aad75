/*
 * Tests whether two UV triangles share interior area and lists such pairs in a layout. The
 * crossing, inside and degenerate tests all rely on the sign from orientation, so its tolerance
 * alone decides when contact counts as touching. overlappingUVPairs sorts the triangles by their
 * lowest u and runs the full pair test only where the u ranges meet.
 */
#include "testsupport/UVOverlap.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tsntest {
namespace {

using Point = std::array<double, 2>;

// Twice the signed area of (a, b, c), zero within a tolerance relative to
// the lengths involved (UVs come from single-precision files).
int orientation(const Point& a, const Point& b, const Point& c) {
    const double ab0 = b[0] - a[0], ab1 = b[1] - a[1], ac0 = c[0] - a[0], ac1 = c[1] - a[1];
    const double cross = ab0 * ac1 - ab1 * ac0;
    const double scale = (std::fabs(ab0) + std::fabs(ab1)) * (std::fabs(ac0) + std::fabs(ac1));
    // For a (0, 0), b (1, 0) and c (0.5, 1e-13), the limit is about 5e-13, so c counts as on the
    // line. The comparison includes equality so that coinciding points, where both sides are 0,
    // also give 0.
    if (std::fabs(cross) <= 1e-12 * scale) return 0;
    return cross > 0 ? 1 : -1;
}

// Each segment's ends must lie strictly on opposite sides of the other; an end on the line makes a
// product 0, so touching is no crossing.
bool properlyCross(const Point& a, const Point& b, const Point& c, const Point& d) {
    const int o1 = orientation(a, b, c), o2 = orientation(a, b, d), o3 = orientation(c, d, a), o4 = orientation(c, d, b);
    return o1 * o2 < 0 && o3 * o4 < 0;
}

// Accepts either winding; a point on an edge gives a 0 and is outside.
bool strictlyInside(const Point& p, const UVTriangle& t) {
    const int o0 = orientation(t[0], t[1], p), o1 = orientation(t[1], t[2], p), o2 = orientation(t[2], t[0], p);
    return (o0 > 0 && o1 > 0 && o2 > 0) || (o0 < 0 && o1 < 0 && o2 < 0);
}

bool degenerate(const UVTriangle& t) { return orientation(t[0], t[1], t[2]) == 0; }

Point centroid(const UVTriangle& t) {
    return {(t[0][0] + t[1][0] + t[2][0]) / 3.0, (t[0][1] + t[1][1] + t[2][1]) / 3.0};
}

} // namespace

bool uvTrianglesOverlap(const UVTriangle& a, const UVTriangle& b) {
    if (degenerate(a) || degenerate(b)) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (properlyCross(a[std::size_t(i)], a[std::size_t((i + 1) % 3)], b[std::size_t(j)],
                              b[std::size_t((j + 1) % 3)]))
                return true;
    // Catches a triangle lying wholly within the other, where no edges cross.
    for (const Point& p : a)
        if (strictlyInside(p, b)) return true;
    for (const Point& p : b)
        if (strictlyInside(p, a)) return true;
    // Needed for identical triangles: their edges coincide and their corners lie on the boundary,
    // so only the centroid reveals the overlap.
    return strictlyInside(centroid(a), b) || strictlyInside(centroid(b), a);
}

std::vector<std::pair<std::size_t, std::size_t>> overlappingUVPairs(const std::vector<UVTriangle>& triangles,
                                                                   std::size_t limit) {
    // Sweep along u: only triangles whose u ranges meet are tested.
    std::vector<std::size_t> order(triangles.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    const auto low = [&](std::size_t i) { return std::min({triangles[i][0][0], triangles[i][1][0], triangles[i][2][0]}); };
    const auto high = [&](std::size_t i) { return std::max({triangles[i][0][0], triangles[i][1][0], triangles[i][2][0]}); };
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return low(x) < low(y); });
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // Pairs are collected in sweep order, so limit keeps the first ones found, not those with the
    // lowest indices.
    for (std::size_t k = 0; k < order.size() && pairs.size() < limit; ++k) {
        const std::size_t i = order[k];
        const double end = high(i);
        // Since low values ascend, the first triangle starting at or beyond end rules out the
        // rest. With u ranges 0-0.4, 0.3-0.6 and 0.4-0.9, the first is tested against the second
        // only.
        for (std::size_t m = k + 1; m < order.size() && low(order[m]) < end && pairs.size() < limit; ++m) {
            const std::size_t j = order[m];
            // Sweep order differs from index order, so the smaller index is put first here.
            if (uvTrianglesOverlap(triangles[i], triangles[j])) pairs.emplace_back(std::min(i, j), std::max(i, j));
        }
    }
    return pairs;
}

} // namespace tsntest
