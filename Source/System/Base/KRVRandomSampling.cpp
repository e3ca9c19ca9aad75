#include "Base/KRVRandomSampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

namespace KRV {
namespace {

constexpr double kMaxDraw = 4294967295.0;

double unitDraw(RandomEngine& engine) { return static_cast<double>(engine()) / kMaxDraw; }

// Rejection sampling over 64-bit candidates built from two draws, for bounds
// that a single 32-bit draw cannot cover.
std::size_t randomIndexBelowWide(RandomEngine& engine, std::uint64_t n) {
  const std::uint64_t maxValue = UINT64_MAX;
  const std::uint64_t limit = maxValue - (maxValue % n);
  std::uint64_t r;
  do {
    r = (static_cast<std::uint64_t>(engine()) << 32) | engine();
  } while (r >= limit);
  return static_cast<std::size_t>(r % n);
}

}  // namespace

RandomEngine& getThreadLocalRandomEngine() {
  thread_local RandomEngine engine(1u);
  return engine;
}

std::size_t randomIndexBelow(RandomEngine& engine, std::size_t n) {
  if (n < 2) return 0;
  if (n > UINT32_MAX) return randomIndexBelowWide(engine, n);
  const std::uint32_t bound = static_cast<std::uint32_t>(n);
  const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % bound);
  std::uint32_t r = engine();
  while (r >= limit) r = engine();
  return r < bound ? r : r % bound;
}

std::vector<std::size_t> randomDistinctIndices(RandomEngine& engine, std::size_t n, std::size_t k) {
  std::vector<std::size_t> result;
  if (n < k) return result;
  if (2 * k > n) {
    result.resize(n);
    for (std::size_t i = 0; i < n; ++i) result[i] = i;
    for (std::size_t i = 0; i + 1 < n; ++i) std::swap(result[i], result[i + randomIndexBelow(engine, n - i)]);
    result.resize(k);
    return result;
  }
  if (k == 0) return result;
  result.reserve(k);
  while (result.size() < k) {
    const std::size_t candidate = randomIndexBelow(engine, n);
    if (std::find(result.begin(), result.end(), candidate) == result.end()) result.push_back(candidate);
  }
  return result;
}

float uniformRandomFloat(RandomEngine& engine, float a, float b) {
  return a + (b - a) * static_cast<float>(engine()) * (1.0f / 4294967296.0f);
}

double uniformRandomDouble(RandomEngine& engine, double a, double b) { return a + (b - a) * unitDraw(engine); }

int uniformRandomInt(RandomEngine& engine, int a, int b) {
  if (b < a) throw std::invalid_argument("uniformRandomInt: the lower bound exceeds the upper bound");
  const std::size_t span = static_cast<std::size_t>(static_cast<std::int64_t>(b) - a + 1);
  return static_cast<int>(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(randomIndexBelow(engine, span)));
}

double gaussianRandom(RandomEngine& engine, double mean, double sigma) {
  const double u1 = unitDraw(engine);
  const double u2 = unitDraw(engine);
  return mean + sigma * std::sqrt(-2.0 * std::log(u2)) * std::cos(2.0 * std::numbers::pi * u1);
}

bool bernoulliRandom(RandomEngine& engine, double p) { return p >= unitDraw(engine); }

}  // namespace KRV
