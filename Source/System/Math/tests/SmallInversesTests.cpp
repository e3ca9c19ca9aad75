/*
 * Multiplies each computed inverse back onto its input and expects the identity, then feeds in
 * singular and NaN matrices and expects a false return with the output untouched. One template
 * does this for the pointer forms of sizes 4, 5, 6 and 8. A second test holds the 8x8 matrix form
 * to exactly the pointer form's numbers; having no return flag, it reports a singular input by
 * filling the result with NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Math/KRVSmallInverses.h"

namespace {

template <int N>
void expectInverse(bool (*invert)(double*, const double*)) {
  std::mt19937 random(N);
  std::uniform_real_distribution<double> entry(-1.0, 1.0);
  double a[N * N], inverse[N * N];
  // The test i % (N + 1) == 0 picks the diagonal, 0, 5, 10 and 15 for N = 4; adding 3 there keeps
  // the matrix well conditioned.
  for (int i = 0; i < N * N; ++i) a[i] = entry(random) + (i % (N + 1) == 0 ? 3.0 : 0.0);
  ASSERT_TRUE(invert(inverse, a));
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c) {
      double sum = 0.0;
      for (int k = 0; k < N; ++k) sum += a[r * N + k] * inverse[k * N + c];
      EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12) << r << ", " << c;
    }

  // A zero row, or a non-finite entry, is reported and leaves the output alone.
  double singular[N * N];
  for (int i = 0; i < N * N; ++i) singular[i] = i < N ? 0.0 : a[i];
  double out[N * N];
  for (double& v : out) v = 7.0;
  EXPECT_FALSE(invert(out, singular));
  a[3] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(invert(out, a));
  for (double v : out) ASSERT_EQ(v, 7.0);
}

}  // namespace

TEST(SmallInverses, InvertOrReportSingular) {
  expectInverse<8>(MatrixFunctions::invert8x8);
  expectInverse<4>(MatrixFunctions::invertMatrix4);
  expectInverse<5>(MatrixFunctions::invertMatrix5);
  expectInverse<6>(MatrixFunctions::invertMatrix6);
}

TEST(SmallInverses, MatrixFormOfTheEightByEightInverse) {
  OXM::Math::MatrixF<double, 8, 8> a;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) a(r, c) = (r == c ? 4.0 : 0.0) + 0.1 * (r + 1) * (c % 3) - 0.05 * c;
  double expected[64];
  ASSERT_TRUE(MatrixFunctions::invert8x8(expected, a.data()));
  const auto inverse = MatrixFunctions::invert8x8(a);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(inverse.data()[i], expected[i]);

  for (int c = 0; c < 8; ++c) a(5, c) = 0.0;
  const auto singular = MatrixFunctions::invert8x8(a);
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(std::isnan(singular.data()[i])) << i;
}
