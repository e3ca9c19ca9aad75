/*
 * Produces sample directions and points, either by formula, from the fixed table, or from one
 * shared random generator. The random functions build on each other: cone draws repeat hemisphere
 * draws, which flip plain ones. All of them advance the same generator, so their results depend on
 * the order of calls across the process.
 */
#include "raycast/SamplingDirections.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tsn {
namespace {

std::minstd_rand& coreGenerator() {
    static std::minstd_rand generator(42);
    return generator;
}

double dot(const Direction& a, const Direction& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalise(Direction& d) {
    const double squared = dot(d, d);
    // A zero or NaN vector is left as it is.
    if (squared > 0.0) {
        const double length = std::sqrt(squared);
        for (double& c : d) c /= length;
    }
}

} // namespace

void fibonacciDirections(int n, std::vector<Direction>& out) {
    out.resize(std::size_t(std::max(n, 0)));
    const double step = 2.0 / n;
    for (int k = 0; k < n; ++k) {
        // Takes the middle of each of n equal slices of height, so no point falls on a pole: n = 4
        // gives -0.75, -0.25, 0.25, 0.75.
        const double y = k * step - 1.0 + 0.5 * step;
        const double rho = std::sqrt(1.0 - y * y);
        const double theta = std::fmod(double(k + 1), double(n)) * 2.3999632296600573;
        Direction d = {std::cos(theta) * rho, y, std::sin(theta) * rho};
        normalise(d);
        out[std::size_t(k)] = d;
    }
}

std::pair<float, float> r2Point(int i) {
    // Starting at 1 keeps point 0 off the origin.
    const float index = float(i + 1);
    const float u = index * 0.7548776f;
    const float v = index * 0.56984025f;
    return {std::fmod(u, 1.0f), std::fmod(v, 1.0f)};
}

std::uint64_t clampCount(std::uint64_t value, std::uint64_t lower, std::uint64_t upper) {
    // For example, value 5 with lower 8 and upper 3 gives 8.
    return std::max(std::min(value, upper), lower);
}

bool pickTableDirection(const Direction& normal, std::uint64_t& cursor, Direction& out, double threshold) {
    cursor &= 0xFFu;
    const std::uint64_t start = cursor;
    for (int tried = 0; tried < 256; ++tried) {
        const double* entry = directionTable[cursor];
        out = {entry[0], entry[1], entry[2]};
        if (dot(normal, out) >= threshold) return true;
        cursor = (cursor + 1) & 0xFFu;
    }
    cursor = start;
    const double* entry = directionTable[cursor];
    out = {entry[0], entry[1], entry[2]};
    return false;
}

void randomDirection(Direction& out) {
    // Three equal, independent normal draws favour no direction, and normalising cancels the 0.1.
    std::normal_distribution<double> distribution(0.0, 0.1);
    auto& generator = coreGenerator();
    out[0] = distribution(generator);
    out[1] = distribution(generator);
    out[2] = distribution(generator);
    normalise(out);
}

void randomHemisphereDirection(const Direction& normal, Direction& out) {
    randomDirection(out);
    if (dot(out, normal) < 0.0) {
        for (double& c : out) c = -c;
    }
}

void randomConeDirection(const Direction& normal, Direction& out, double threshold) {
    // With a unit normal and a threshold from 0 up, a share of 1 - threshold of the draws passes,
    // so 0.9 takes about ten. A NaN normal would never pass.
    do {
        randomHemisphereDirection(normal, out);
    } while (!(dot(out, normal) >= threshold));
}

} // namespace tsn
