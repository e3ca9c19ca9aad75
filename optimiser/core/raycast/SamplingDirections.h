#pragma once
// Well-spread directions on the unit sphere and points on a triangle for the
// ray-casting algorithms: Fibonacci-sphere sets, the R2 low-discrepancy
// sequence, a walk over a fixed table of 256 directions, and random
// directions on the core's generator.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tsn {

using Direction = std::array<double, 3>;

// 256 fixed unit directions; the y components are (2k - 255) / 255, each
// k = 0..255 once, rounded to six decimals, in a shuffled order.
extern const double directionTable[256][3];

// n directions ordered by increasing y, spiralling by the golden angle.
void fibonacciDirections(int n, std::vector<Direction>& out);
// The i-th point of the R2 sequence in single precision, in [0, 1)^2.
std::pair<float, float> r2Point(int i);
// min(value, upper), then max with lower (a lower bound above the upper wins).
std::uint64_t clampCount(std::uint64_t value, std::uint64_t lower, std::uint64_t upper);
// Walks the table from the cursor's low byte to the first entry whose dot
// product with the normal reaches the threshold; the cursor stays on it.
// At most the 256 entries are tried: when none qualifies (a zero or NaN
// normal, a threshold above 1) the entry at the starting cursor is returned
// and the result is false.
bool pickTableDirection(const Direction& normal, std::uint64_t& cursor, Direction& out, double threshold);

// Random directions on the core's process-wide minimal-standard generator
// (multiplier 48271, modulus 2^31 - 1, state 42 at start). Not thread-safe.
void randomDirection(Direction& out);
void randomHemisphereDirection(const Direction& normal, Direction& out);
// Draws hemisphere directions until one lies within the threshold of the
// normal; the threshold must be below the normal's length.
void randomConeDirection(const Direction& normal, Direction& out, double threshold);

} // namespace tsn
