#include "atlas/TriangleCellSpans.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tsn {
namespace {

// The margin round the triangle, in cells.
constexpr double kMargin = 1.0 / 64.0;
// Beyond this reach (in cells) of the centre predicate's rounding the spans
// are hardly narrower than the box.
constexpr double kLargestReach = 64.0;
// The tangent of the cone in which parallel segments count as crossing:
// their direction cosine exceeds 0.9999 (tan(acos(0.9999)) = 0.014143...).
constexpr double kConeSlope = 0.0142;
// An edge component below this counts as zero: the products the crossing
// predicate forms with it may vanish.
constexpr double kParallel = 1e-200;

double dot(UVPoint a, UVPoint b) { return a.u * b.u + a.v * b.v; }
UVPoint sub(UVPoint a, UVPoint b) { return {a.u - b.u, a.v - b.v}; }

// How far (in cells) outside the triangle the centre predicate, on corners
// a, b, c, may accept a point; infinite when no bound is known. It solves for
// the weights through the 2 x 2 normal equations, whose rounding grows with
// the inverse square of the sine of the angle at a; a determinant whose
// inverse is not finite makes every weight infinite or NaN, which accepts no
// point.
double centreTestReach(const UVPoint p[3], double width, double height) {
    const UVPoint e1 = sub(p[2], p[0]), e2 = sub(p[1], p[0]);
    const double d11 = dot(e1, e1), d22 = dot(e2, e2), d12 = dot(e1, e2);
    const double det = d11 * d22 - d12 * d12;
    if (!std::isfinite(1.0 / det)) return 0.0;
    const double sin2 = std::fabs(det) / (d11 * d22);
    const double shortest = std::sqrt(std::min(d11, d22));
    // The farthest tested centre from a: the box grown by two cells.
    const double growU = 2.0 / width, growV = 2.0 / height;
    double farthest = 0.0, longest = 0.0;
    const double loU = std::min({p[0].u, p[1].u, p[2].u}) - growU, hiU = std::max({p[0].u, p[1].u, p[2].u}) + growU;
    const double loV = std::min({p[0].v, p[1].v, p[2].v}) - growV, hiV = std::max({p[0].v, p[1].v, p[2].v}) + growV;
    for (const double u : {loU, hiU})
        for (const double v : {loV, hiV}) farthest = std::max(farthest, std::hypot(u - p[0].u, v - p[0].v));
    for (int k = 0; k < 3; ++k) {
        const UVPoint e = sub(p[(k + 1) % 3], p[k]);
        longest = std::max(longest, std::sqrt(dot(e, e)));
    }
    // Bounds on the weights' size and on their rounding, with a wide factor.
    const double ratio = farthest / shortest;
    const double size = ratio / std::sqrt(sin2);
    const double error = 64.0 * DBL_EPSILON * (ratio + size) / sin2 + 4.0 * DBL_EPSILON * (1.0 + 2.0 * size);
    // A weight off by error moves the accepted region by error times the
    // longest edge at most.
    const double reach = error * longest * std::max(width, height);
    return std::isfinite(reach) ? reach : HUGE_VAL;
}

void include(double u, double& low, double& high) {
    low = std::min(low, u);
    high = std::max(high, u);
}

} // namespace

TriangleCellSpans::TriangleCellSpans(const UVPoint p[3], double width, double height) {
    for (int k = 0; k < 3; ++k) cells_[k] = {p[k].u * width, p[k].v * height};
    const double reach = centreTestReach(p, width, height);
    bounded_ = reach <= kLargestReach;
    margin_ = kMargin + (bounded_ ? reach : 0.0);
    for (int k = 0; k < 3; ++k) {
        const UVPoint a = p[k], b = p[(k + 1) % 3];
        const UVPoint e = sub(b, a);
        const UVPoint ca = cells_[k], cb = cells_[(k + 1) % 3];
        // Parallel cell edges are accepted where they start within the cone
        // round the edge's line from a and one of their ends lies within the
        // edge's extent; the start may then lie one cell edge past it.
        if (std::fabs(e.v) < kParallel) {
            const double cone = kConeSlope * (std::fabs(e.u) + 1.0 / width) * height;
            bands_[bandCount_++] = {std::min(ca.u, cb.u) - kMargin, std::max(ca.u, cb.u) + kMargin,
                                    ca.v - cone - kMargin, ca.v + cone + kMargin};
        } else if (std::fabs(e.u) < kParallel) {
            const double cone = kConeSlope * (std::fabs(e.v) + 1.0 / height) * width;
            bands_[bandCount_++] = {ca.u - cone - kMargin, ca.u + cone + kMargin, std::min(ca.v, cb.v) - kMargin,
                                    std::max(ca.v, cb.v) + kMargin};
        }
    }
}

void TriangleCellSpans::columns(long row, long minColumn, long maxColumn, long& first, long& last) const {
    // The triangle's extent in u within the row's strip, grown by the margin:
    // the corners inside the strip and the edges' crossings of its sides.
    const double low = double(row) - margin_, high = double(row) + 1.0 + margin_;
    double lowU = DBL_MAX, highU = -DBL_MAX;
    for (const UVPoint& c : cells_)
        if (c.v >= low && c.v <= high) include(c.u, lowU, highU);
    for (int k = 0; k < 3; ++k) {
        const UVPoint a = cells_[k], b = cells_[(k + 1) % 3];
        for (const double level : {low, high}) {
            if ((a.v < level && b.v > level) || (a.v > level && b.v < level))
                include(a.u + (level - a.v) * (b.u - a.u) / (b.v - a.v), lowU, highU);
        }
    }
    for (int k = 0; k < bandCount_; ++k) {
        const Band& band = bands_[k];
        if (band.highV >= double(row) && band.lowV <= double(row) + 1.0) {
            include(band.lowU, lowU, highU);
            include(band.highU, lowU, highU);
        }
    }
    first = 1;
    last = 0;
    if (!(lowU <= highU)) return;
    // Cell i spans [i, i + 1]: it meets [lowU - m, highU + m] from
    // ceil(lowU - m - 1) to floor(highU + m).
    const double from = std::max(std::ceil(lowU - margin_ - 1.0), double(minColumn));
    const double to = std::min(std::floor(highU + margin_), double(maxColumn));
    if (!(from <= to)) return;
    first = static_cast<long>(from);
    last = static_cast<long>(to);
}

} // namespace tsn
