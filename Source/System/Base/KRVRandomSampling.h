#pragma once

// Randomness of the SDK's own randomised code (RANSAC initialisers, random
// marker ids, shuffled correspondences): one MT19937 engine per thread, seeded
// with 1, so every thread draws the same sequence on every run. Sampling takes
// no lock; an engine must not be shared between threads.

#include <cstddef>
#include <random>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

using RandomEngine = std::mt19937;

/// The calling thread's engine, created and seeded with 1 on first use.
KW_EXPORT RandomEngine& getThreadLocalRandomEngine();

/// Unbiased value in [0, n) by rejection; 0 without drawing when n < 2.
/// Bounds above 2^32 - 1 draw 64 bits (two draws per candidate).
KW_EXPORT std::size_t randomIndexBelow(RandomEngine& engine, std::size_t n);

/// k distinct values from [0, n), or empty when n < k. Dense requests shuffle
/// the whole range; sparse ones (2k <= n) draw and reject repeats, in drawing order.
KW_EXPORT std::vector<std::size_t> randomDistinctIndices(RandomEngine& engine, std::size_t n, std::size_t k);

/// a + (b - a) * r * 2^-32 in single precision (can equal b for the largest draws).
KW_EXPORT float uniformRandomFloat(RandomEngine& engine, float a, float b);
/// a + (b - a) * r / (2^32 - 1); both ends reachable.
KW_EXPORT double uniformRandomDouble(RandomEngine& engine, double a, double b);
/// An integer in [a, b]; requires a <= b.
KW_EXPORT int uniformRandomInt(RandomEngine& engine, int a, int b);
/// Box-Muller: mean + sigma * sqrt(-2 ln u2) * cos(2 pi u1), u1 drawn first.
KW_EXPORT double gaussianRandom(RandomEngine& engine, double mean, double sigma);
/// True when p >= u for one draw u in [0, 1].
KW_EXPORT bool bernoulliRandom(RandomEngine& engine, double p);

}  // namespace KRV
