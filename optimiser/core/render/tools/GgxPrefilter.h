#pragma once
// GGX pre-filtering of an analytic environment for the build-time generators
// of environment maps: the environment seen by a surface of a roughness
// facing n (view along n), by importance-sampling the GGX distribution with
// a fixed Hammersley sequence, so that the output is the same on every build.
#include <cmath>
#include <cstdint>

namespace tsn::envtools {

struct Vec {
    double x, y, z;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline Vec normalized(Vec a) { return a * (1.0 / std::sqrt(dot(a, a))); }

constexpr double kPi = 3.14159265358979323846;

inline double radicalInverse(std::uint32_t bits) {
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return double(bits) * 2.3283064365386963e-10;
}

// A tangent frame about the unit vector n.
inline void tangentFrame(Vec n, Vec& tx, Vec& ty) {
    const Vec helper = std::fabs(n.y) < 0.999 ? Vec{0, 1, 0} : Vec{1, 0, 0};
    tx = normalized(cross(helper, n));
    ty = cross(n, tx);
}

// environment(direction) -> Vec; roughness 0 returns the environment itself.
template <typename Environment>
Vec ggxPrefiltered(const Environment& environment, Vec n, double roughness, int samples) {
    if (roughness <= 0) return environment(n);
    const double a = roughness * roughness;
    Vec tx, ty;
    tangentFrame(n, tx, ty);
    Vec sum{0, 0, 0};
    double weight = 0;
    for (int i = 0; i < samples; ++i) {
        const double e1 = (i + 0.5) / samples, e2 = radicalInverse(std::uint32_t(i));
        const double phi = 2 * kPi * e2;
        const double cosTheta = std::sqrt((1 - e1) / (1 + (a * a - 1) * e1));
        const double sinTheta = std::sqrt(1 - cosTheta * cosTheta);
        const Vec h = tx * (sinTheta * std::cos(phi)) + ty * (sinTheta * std::sin(phi)) + n * cosTheta;
        const Vec l = h * (2 * dot(n, h)) + n * -1.0;
        const double nl = dot(n, l);
        if (nl <= 0) continue;
        sum = sum + environment(normalized(l)) * nl;
        weight += nl;
    }
    return weight > 0 ? sum * (1.0 / weight) : environment(n);
}

} // namespace tsn::envtools
