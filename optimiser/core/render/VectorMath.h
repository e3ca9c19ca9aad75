#pragma once
// Small helpers on 3-vectors of doubles for the renderer's sources.
#include <array>
#include <cmath>

namespace tsn::rendermath {

using Vec = std::array<double, 3>;

inline Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Divided by the length when the squared length is positive, else unchanged.
inline Vec normalised(Vec v) {
    const double squared = dot(v, v);
    if (squared > 0.0) v = scale(v, 1.0 / std::sqrt(squared));
    return v;
}
inline double clamp01(double x) { return std::fmin(std::fmax(x, 0.0), 1.0); }

} // namespace tsn::rendermath
