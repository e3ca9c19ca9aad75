/*
 * Checks the random helpers on engines with a known start, so results can be compared with exact
 * draws and not only with ranges. Where exact behaviour matters, an engine is copied beforehand
 * and then compared or replayed, which pins how many draws a helper takes and in what order. The
 * other checks cover bounds, empty requests and the mean of the Gaussian.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "Base/KRVRandomSampling.h"

using namespace KRV;

TEST(RandomSamplingTest, ThreadEnginesStartWithTheSeedOneSequence) {
  const std::vector<std::uint32_t> expected = {1791095845u, 4282876139u, 3093770124u};
  auto firstDraws = [] {
    RandomEngine copy = getThreadLocalRandomEngine();  // drawing from a copy leaves the thread's engine alone
    std::vector<std::uint32_t> draws;
    for (int i = 0; i < 3; ++i) draws.push_back(copy());
    return draws;
  };
  std::vector<std::uint32_t> otherThread;
  // A new thread gets its own engine, so its draws start at the beginning whatever this thread has
  // used before.
  std::thread([&] { otherThread = firstDraws(); }).join();
  EXPECT_EQ(otherThread, expected);
  std::thread([&] {
    EXPECT_EQ(firstDraws(), expected);
    EXPECT_EQ(firstDraws(), expected);
    EXPECT_EQ(getThreadLocalRandomEngine()(), expected[0]);
    EXPECT_EQ(getThreadLocalRandomEngine()(), expected[1]);
  }).join();
}

TEST(RandomSamplingTest, IndexBelow) {
  RandomEngine engine(1u);
  const RandomEngine untouched = engine;
  EXPECT_EQ(randomIndexBelow(engine, 0), 0u);
  EXPECT_EQ(randomIndexBelow(engine, 1), 0u);
  EXPECT_EQ(uniformRandomInt(engine, 3, 3), 3);
  // A range with at most one possible result must not consume a draw.
  EXPECT_TRUE(engine == untouched);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(randomIndexBelow(engine, 3), 3u);
  // A bound above 32 bits is still served without bias or hang.
  const std::size_t wide = (std::size_t(1) << 40) + 3;
  for (int i = 0; i < 100; ++i) EXPECT_LT(randomIndexBelow(engine, wide), wide);
  for (int i = 0; i < 100; ++i) {
    const int value = uniformRandomInt(engine, -2, 2);
    EXPECT_GE(value, -2);
    EXPECT_LE(value, 2);
  }
  EXPECT_THROW(uniformRandomInt(engine, 2, 1), std::invalid_argument);
}

TEST(RandomSamplingTest, DistinctIndices) {
  RandomEngine engine(1u);
  std::vector<std::size_t> permutation = randomDistinctIndices(engine, 5, 5);
  std::sort(permutation.begin(), permutation.end());
  EXPECT_EQ(permutation, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  // Asking for 5 distinct values out of 4 gives an empty result, not a partial one.
  EXPECT_TRUE(randomDistinctIndices(engine, 4, 5).empty());
  EXPECT_TRUE(randomDistinctIndices(engine, 10, 0).empty());

  // The sparse case keeps the drawing order: replay it from a copy.
  RandomEngine replay = engine;
  const std::vector<std::size_t> sparse = randomDistinctIndices(engine, 100, 4);
  ASSERT_EQ(sparse.size(), 4u);
  EXPECT_EQ(std::set<std::size_t>(sparse.begin(), sparse.end()).size(), 4u);
  std::vector<std::size_t> drawn;
  while (drawn.size() < 4) {
    const std::size_t c = randomIndexBelow(replay, 100);
    // A repeated value is dropped and drawn again, so the replay has to skip repeats in the same
    // way to stay in step.
    if (std::find(drawn.begin(), drawn.end(), c) == drawn.end()) drawn.push_back(c);
  }
  EXPECT_EQ(sparse, drawn);
}

TEST(RandomSamplingTest, ContinuousDistributions) {
  RandomEngine engine(1u);
  RandomEngine replay = engine;
  const double value = uniformRandomDouble(engine, 2.0, 4.0);
  // One draw is divided by the largest 32-bit value, so both ends can occur: a draw of 0 gives 2.0
  // and 4294967295 gives 4.0.
  EXPECT_DOUBLE_EQ(value, 2.0 + 2.0 * (double(replay()) / 4294967295.0));
  for (int i = 0; i < 100; ++i) {
    const float f = uniformRandomFloat(engine, -1.0f, 1.0f);
    EXPECT_GE(f, -1.0f);
    EXPECT_LE(f, 1.0f);
    EXPECT_TRUE(bernoulliRandom(engine, 1.0));
  }
  double sum = 0;
  constexpr int kDraws = 20000;
  for (int i = 0; i < kDraws; ++i) sum += gaussianRandom(engine, 5.0, 0.5);
  // The mean of 20000 draws has a standard error of about 0.5 / 141 = 0.0035, so 0.02 leaves room
  // for more than five of them.
  EXPECT_NEAR(sum / kDraws, 5.0, 0.02);
}
