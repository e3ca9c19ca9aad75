#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include <Eigen/Core>
#include <Eigen/LU>

#include "DOTTracker/KRVAdaptivePatch.h"
#include "DOTTracker/KRVMaxAffineScale.h"
#include "KLTTracker/KRVKLTCorrespondency.h"

using namespace KRV;

namespace {

// A 5 × 3 patch (half sizes 2 and 1) with the given row-major values.
void setValues(KLTPatch& patch, const std::vector<float>& values) {
  ASSERT_EQ(values.size(), std::size_t(patch.getWidth() * patch.getHeight()));
  for (std::size_t i = 0; i < values.size(); ++i) patch.getPixels()[i] = values[i];
}

// A smooth but non-degenerate texture: its normal matrix has full rank.
void fillTexture(KLTPatch& patch, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(0.0f, 20.0f);
  for (int r = 0; r < patch.getHeight(); ++r)
    for (int c = 0; c < patch.getWidth(); ++c)
      patch.getPixels()[r * patch.getWidth() + c] =
          100.0f + 40.0f * std::sin(0.7f * c) * std::cos(0.45f * r) + 3.0f * c - 2.0f * r + noise(random);
}

TEST(AdaptivePatch, StartsAtZeroAndResetsToTheInitialStatistics) {
  AdaptivePatch patch(2, 1);
  const std::size_t n = 15;
  for (const auto* values : {&patch.getVariance(), &patch.getWeight(), &patch.getMeanWeight(), &patch.getMask()})
    EXPECT_EQ(*values, std::vector<float>(n, 0.0f));
  EXPECT_EQ(patch.getObservationCount(), std::vector<int32_t>(n, 0));
  // Before any change the cached inverse is the zero matrix.
  EXPECT_EQ(patch.getInverseNormalMatrix(), AdaptivePatch::Matrix8{});

  patch.resetStatistics();
  EXPECT_EQ(patch.getVariance(), std::vector<float>(n, 10000.0f));
  EXPECT_EQ(patch.getWeight(), std::vector<float>(n, 1.0f));
  EXPECT_EQ(patch.getMeanWeight(), std::vector<float>(n, 1.0f));
  EXPECT_EQ(patch.getWeightCount(), std::vector<int32_t>(n, 0));

  // A resized patch gets statistics of its new size, never a stale array.
  patch.resize(3, 3);
  patch.resetStatistics();
  EXPECT_EQ(patch.getVariance().size(), 49u);
}

TEST(AdaptivePatch, RunningMeanAndVarianceOfTheObservations) {
  AdaptivePatch patch(2, 1);
  patch.resetStatistics();
  setValues(patch, std::vector<float>(15, 7.0f));
  KLTPatch observation(2, 1);

  // Three observations of pixel 0 (10, 20, 60), pixel 1 only once (outside
  // the image in the other two), pixel 2 never.
  const float observed[3][3] = {{10, 5, -1}, {20, -1, -1}, {60, -1, -1}};
  double mean = 0.0, variance = 10000.0;
  for (int k = 0; k < 3; ++k) {
    std::vector<float> values(15, 1.0f);
    for (int i = 0; i < 3; ++i) values[i] = observed[k][i];
    setValues(observation, values);
    patch.addObservation(observation);
    // Reference: the same recurrence in double precision.
    const double w = 1.0 / (k + 1), v = observed[k][0];
    mean = v * w + mean * (1.0 - w);
    variance = w * (v - mean) * (v - mean) + (1.0 - w) * variance;
    EXPECT_NEAR(patch.getPixels()[0], mean, 1e-4);
    EXPECT_NEAR(patch.getVariance()[0], variance, 1e-3);
    if (k == 0) {
      // The first observation is the mean, with variance 0, at every observed pixel.
      for (int i : {0, 1, 5, 14}) {
        EXPECT_EQ(patch.getPixels()[i], i == 1 ? 5.0f : (i == 0 ? 10.0f : 1.0f)) << i;
        EXPECT_EQ(patch.getVariance()[i], 0.0f) << i;
      }
    }
  }
  EXPECT_NEAR(patch.getPixels()[0], 30.0, 1e-4);
  EXPECT_EQ(patch.getObservationCount()[0], 3);
  EXPECT_EQ(patch.getPixels()[1], 5.0f);
  EXPECT_EQ(patch.getObservationCount()[1], 1);
  EXPECT_EQ(patch.getPixels()[2], 7.0f);  // never observed: untouched
  EXPECT_EQ(patch.getVariance()[2], 10000.0f);
  EXPECT_EQ(patch.getObservationCount()[2], 0);
  EXPECT_TRUE(patch.hasGradients());

  KLTPatch larger(3, 1);
  EXPECT_THROW(patch.addObservation(larger), std::invalid_argument);
  EXPECT_THROW(patch.computeWeights(larger), std::invalid_argument);
  EXPECT_THROW(patch.computeError(larger), std::invalid_argument);
}

TEST(AdaptivePatch, WeightsFallWithTheIntensityDifference) {
  AdaptivePatch patch(2, 1);
  patch.resetStatistics();
  KLTPatch other(2, 1);
  const struct {
    float a, b, weight;
  } cases[] = {
      {100, 100, 1.0f}, {100, 150, 0.25f}, {150, 100, 0.25f}, {0, 100, 0.04f}, {200, 225, 0.64f},
      {-1, 100, 1.0f},  {100, -1, 1.0f},  // a pixel outside the image keeps its weight
  };
  std::vector<float> a(15, 0.0f), b(15, 0.0f);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    a[i] = cases[i].a;
    b[i] = cases[i].b;
  }
  setValues(patch, a);
  setValues(other, b);
  patch.computeWeights(other);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_FLOAT_EQ(patch.getWeight()[i], cases[i].weight) << i;

  // The mean of the weights: 1 then 0.25 averages to 0.625.
  patch.accumulateWeights(1.0f);
  setValues(other, std::vector<float>(15, 0.0f));
  setValues(patch, std::vector<float>(15, 50.0f));
  patch.computeWeights(other);
  patch.accumulateWeights(1.0f);
  EXPECT_FLOAT_EQ(patch.getMeanWeight()[0], (1.0f + 0.25f) / 2.0f);
  EXPECT_EQ(patch.getWeightCount()[0], 2);
}

TEST(AdaptivePatch, MaskMarksPixelsBelowTheVarianceThreshold) {
  AdaptivePatch patch(2, 1);
  patch.resetStatistics();
  patch.accumulateWeights(10000.0f);
  EXPECT_EQ(patch.getMask(), std::vector<float>(15, 0.0f));
  patch.accumulateWeights(10000.001f);
  EXPECT_EQ(patch.getMask(), std::vector<float>(15, 1.0f));

  // After one observation the observed pixels have variance 0.
  KLTPatch observation(2, 1);
  std::vector<float> values(15, -1.0f);
  values[3] = 42.0f;
  setValues(observation, values);
  patch.addObservation(observation);
  patch.accumulateWeights(0.5f);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(patch.getMask()[i], i == 3 ? 1.0f : 0.0f) << i;
}

TEST(AdaptivePatch, NormalMatrixOverThePixelsOfNonZeroMeanWeight) {
  AdaptivePatch patch(3, 3);
  fillTexture(patch, 1);
  patch.resetStatistics();
  patch.updateGradients();

  // Independent sum over the region, skipping the pixel whose mean weight is 0.
  KLTPatch other(3, 3);
  fillTexture(other, 1);
  other.getPixels()[0] = 3e38f;  // the squared difference overflows: weight 0
  patch.computeWeights(other);
  patch.accumulateWeights(1.0f);
  ASSERT_EQ(patch.getMeanWeight()[0], 0.0f);
  ASSERT_GT(patch.getMeanWeight()[1], 0.0f);

  Eigen::Matrix<double, 8, 8> expected = Eigen::Matrix<double, 8, 8>::Zero();
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) {
      const int i = r * 7 + c;
      if (i == 0) continue;
      const double gx = patch.getGradX()[i], gy = patch.getGradY()[i], x = c - 3, y = r - 3;
      Eigen::Matrix<double, 8, 1> J;
      J << gx, gy, x * gx, y * gx, x * gy, y * gy, patch.getPixels()[i], 1.0;
      expected += J * J.transpose();
    }
  const AdaptivePatch::Matrix8 normal = patch.computeNormalMatrix();
  for (int k = 0; k < 64; ++k) EXPECT_NEAR(normal[k], expected(k / 8, k % 8), 1e-9 * (1.0 + std::abs(normal[k])));

  // The cached inverse is the inverse, recomputed only after a change.
  const AdaptivePatch::Matrix8 inverse = patch.getInverseNormalMatrix();
  ASSERT_TRUE(patch.hasInverseNormalMatrix());
  const Eigen::Matrix<double, 8, 8> N = Eigen::Map<const Eigen::Matrix<double, 8, 8, Eigen::RowMajor>>(normal.data());
  const Eigen::Matrix<double, 8, 8> Ninv =
      Eigen::Map<const Eigen::Matrix<double, 8, 8, Eigen::RowMajor>>(inverse.data());
  EXPECT_LT((N * Ninv - Eigen::Matrix<double, 8, 8>::Identity()).cwiseAbs().maxCoeff(), 1e-6);

  patch.getPixels()[10] += 30.0f;  // not a statistics change
  EXPECT_EQ(patch.getInverseNormalMatrix(), inverse);
  patch.computeWeights(other);
  patch.accumulateWeights(1.0f);  // the same pixels keep a non-zero mean weight
  EXPECT_EQ(patch.getInverseNormalMatrix(), inverse);
  other.getPixels()[0] = patch.getPixels()[0];  // pixel 0 regains weight
  patch.computeWeights(other);
  patch.accumulateWeights(1.0f);
  ASSERT_GT(patch.getMeanWeight()[0], 0.0f);
  const AdaptivePatch::Matrix8 withPixel0 = patch.getInverseNormalMatrix();
  EXPECT_NE(withPixel0, inverse);
  patch.getPixels()[10] -= 30.0f;
  KLTPatch observation(3, 3);
  fillTexture(observation, 5);
  patch.addObservation(observation);
  EXPECT_NE(patch.getInverseNormalMatrix(), withPixel0);
}

TEST(AdaptivePatch, EmptyOrSingularNormalMatrixGivesNoGarbage) {
  AdaptivePatch patch(3, 3);
  fillTexture(patch, 2);
  // Zero mean weights (as constructed) and an empty region both give N = 0.
  EXPECT_EQ(patch.computeNormalMatrix(), AdaptivePatch::Matrix8{});
  patch.resetStatistics();
  patch.setRegion(2, 2, 0, 7);
  EXPECT_EQ(patch.computeNormalMatrix(), AdaptivePatch::Matrix8{});
  EXPECT_EQ(patch.getInverseNormalMatrix(), AdaptivePatch::Matrix8{});
  EXPECT_FALSE(patch.hasInverseNormalMatrix());

  // A flat patch has no gradients: rank 2 (intensity and brightness) only.
  patch.resetRegion();
  patch.fill(80.0f);
  patch.resetRegion();
  patch.resetStatistics();
  EXPECT_NE(patch.computeNormalMatrix(), AdaptivePatch::Matrix8{});
  EXPECT_EQ(patch.getInverseNormalMatrix(), AdaptivePatch::Matrix8{});
  EXPECT_FALSE(patch.hasInverseNormalMatrix());

  // A textured patch is invertible again.
  fillTexture(patch, 2);
  patch.resetStatistics();
  for (double v : patch.getInverseNormalMatrix()) EXPECT_TRUE(std::isfinite(v));
  EXPECT_TRUE(patch.hasInverseNormalMatrix());
}

TEST(AdaptivePatch, ErrorIsTheWeightedMeanSquaredDifference) {
  AdaptivePatch patch(2, 1);
  patch.resetStatistics();
  KLTPatch other(2, 1);
  std::vector<float> a(15, 10.0f), b(15, 10.0f);
  b[0] = 14.0f;   // difference 4 at mean weight 1
  b[1] = -1.0f;   // outside: not counted
  setValues(patch, a);
  setValues(other, b);
  EXPECT_DOUBLE_EQ(patch.computeError(other), 16.0 / 14.0);

  // Mean weight 0.25 at pixel 0: (0.25 · 4)² over a weight sum of 13.25.
  other.getPixels()[0] = 60.0f;  // weight 0.25 against 10
  patch.computeWeights(other);
  patch.accumulateWeights(1.0f);
  other.getPixels()[0] = 14.0f;
  EXPECT_NEAR(patch.computeError(other), (0.25 * 4.0) * (0.25 * 4.0) / 13.25, 1e-9);

  setValues(other, std::vector<float>(15, -1.0f));
  EXPECT_TRUE(std::isnan(patch.computeError(other)));  // no pixel in common
}

TEST(KLTCorrespondency, ConstructionAndResetValues) {
  KLTCorrespondency c;
  EXPECT_EQ(c.cornerness, 0.0f);
  EXPECT_EQ(c.kltState, 0u);
  EXPECT_EQ(c.getState(), 0u);
  EXPECT_EQ(c.affine, (std::array<double, 4>{1.0, 0.0, 0.0, 1.0}));
  EXPECT_EQ(c.brightness, 0.0);
  EXPECT_EQ(c.contrast, 1.0);
  EXPECT_FALSE(c.successProbability.getIsUsed());
  EXPECT_FALSE(c.persistent);
  EXPECT_FALSE(c.withVisualDebugOutput);

  c.setState(5);
  c.kltState = KLTCorrespondency::TRACKED;
  c.persistent = true;
  c.withVisualDebugOutput = true;
  c.successProbability.addSample({1.0, 2.0, 3.0}, true, 1.0);
  c.reset();
  EXPECT_EQ(c.getState(), 0u);
  EXPECT_EQ(c.kltState, 0u);
  EXPECT_FALSE(c.persistent);
  EXPECT_FALSE(c.withVisualDebugOutput);
  EXPECT_FALSE(c.successProbability.getIsUsed());
  EXPECT_EQ(c.successProbability.getTotalWeight(), 0.0);
}

TEST(KLTCorrespondency, MaxAffineScaleIsTheLargerSingularValue) {
  const double angle = 0.4;
  const struct {
    std::array<double, 4> affine;
    double scale;
  } cases[] = {
      {{1.0, 0.0, 0.0, 1.0}, 1.0},
      {{2.0, 0.0, 0.0, 0.5}, 2.0},
      {{0.5, 0.0, 0.0, -3.0}, 3.0},
      {{1.5 * std::cos(angle), -1.5 * std::sin(angle), 1.5 * std::sin(angle), 1.5 * std::cos(angle)}, 1.5},
      {{1.0, 1.0, 0.0, 1.0}, (1.0 + std::sqrt(5.0)) / 2.0},  // shear: the golden ratio
      {{0.0, 0.0, 0.0, 0.0}, 0.0},
  };
  for (const auto& test : cases) {
    KLTCorrespondency c;
    c.affine = test.affine;
    EXPECT_NEAR(getMaxAffineScale(c), test.scale, 1e-12) << test.affine[0] << " " << test.affine[1];
  }
}

}  // namespace
