/*
 * Exercises run-time sized matrices and the decompositions built on them, using Eigen as the
 * independent reference. Inputs come from seeded generators or are small enough to work out by
 * hand. Factorizations are checked by multiplying the factors back together, which avoids
 * depending on the signs of singular vectors. The inverse functions differ in what they do to
 * their output on failure, and the tests hold each one to its own behaviour.
 */
#include <gtest/gtest.h>

#include <Eigen/LU>
#include <Eigen/SVD>
#include <cmath>
#include <limits>
#include <random>

#include "Math/KRVDynamicMatrix.h"
#include "Math/KRVMatrixFunctions.h"
#include "Math/KRVRotationFunctions.h"

using OXM::Math::MatrixF;

namespace {
// The fixed seed makes a failing case repeatable, and different seeds give independent factors.
DynamicMatrix randomMatrix(int rows, int cols, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  DynamicMatrix m(rows, cols);
  for (double& e : m.elements) e = u(rng);
  return m;
}
// Copies by row and column index, so the differing storage orders of the two matrix types do not
// matter.
Eigen::MatrixXd toEigen(const DynamicMatrix& m) {
  Eigen::MatrixXd e(m.rows, m.cols);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) e(r, c) = m(r, c);
  return e;
}
}  // namespace

TEST(DynamicMatrixTest, ShapesAndProducts) {
  const DynamicMatrix a(2, 0), b(0, 3);
  const DynamicMatrix ab = a * b;
  EXPECT_EQ(ab.rows, 2);
  EXPECT_EQ(ab.cols, 3);
  // Each entry of a 2 x 0 times 0 x 3 product is an empty sum, so the result is 2 x 3 filled with
  // zeros rather than an empty matrix.
  EXPECT_EQ(ab.elements, std::vector<double>(6, 0.0));
  // Begins with an unrelated shape to show that assignment replaces the dimensions and not only
  // the elements.
  DynamicMatrix dest(1, 9);
  const DynamicMatrix x = randomMatrix(3, 4, 1), y = randomMatrix(4, 3, 2);
  dest = x * y;
  EXPECT_EQ(dest.rows, 3);
  EXPECT_EQ(dest.cols, 3);
  const Eigen::MatrixXd expected = toEigen(x) * toEigen(y);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(dest(r, c), expected(r, c), 1e-14);
  const DynamicMatrix t = transpose(x);
  EXPECT_EQ(t(3, 1), x(1, 3));
  // (A M) A^T with a fixed 3x3 M, the congruence used for covariances.
  const MatrixF<double, 3, 3> M(2, 0, 0, 0, 1, 0, 0, 0, 3);
  // t is 4 x 3, so the product with the 3 x 3 M and the 3 x 4 transpose is 4 x 4.
  const DynamicMatrix c = (t * M) * transpose(t);
  EXPECT_EQ(c.rows, 4);
  const Eigen::MatrixXd ec = toEigen(t) * toEigen(DynamicMatrix(M)) * toEigen(t).transpose();
  EXPECT_NEAR(c(2, 3), ec(2, 3), 1e-14);
  const DynamicMatrix negated = -(x * transpose(x));
  EXPECT_NEAR(negated(0, 1), -(toEigen(x) * toEigen(x).transpose())(0, 1), 1e-14);
  const std::vector<double> v = x * std::vector<double>{1, 0, 0, 2};
  // The vector (1, 0, 0, 2) picks column 0 plus twice column 3.
  EXPECT_NEAR(v[1], x(1, 0) + 2 * x(1, 3), 1e-15);
  DynamicMatrix r(2, 2, {1, 2, 3, 4});
  // Growing from 4 to 9 elements leaves the new last element at zero.
  r.resize(3, 3);
  EXPECT_EQ(r.elements.size(), 9u);
  EXPECT_EQ(r.elements[8], 0);
}

TEST(MatrixFunctionsTest, Determinant) {
  struct Case {
    DynamicMatrix m;
    double expected;
  };
  // The matrix {0, 1, 1, 0} has a zero in the leading pivot position, so elimination needs a row
  // swap, and the swap flips the sign to give -1. A zero row gives 0, and the 0 x 0 matrix gives
  // 1, the empty product.
  const Case cases[] = {
      {DynamicMatrix(2, 2, {1, 2, 3, 4}), -2},
      {DynamicMatrix(2, 2, {0, 1, 1, 0}), -1},
      {DynamicMatrix(3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 6}), 0},
      {DynamicMatrix(1, 1, {5}), 5},
      {DynamicMatrix(0, 0), 1},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(MatrixFunctions::det(c.m), c.expected);
  const DynamicMatrix big = randomMatrix(7, 7, 5);
  EXPECT_NEAR(MatrixFunctions::det(big), toEigen(big).determinant(), 1e-12);
}

TEST(MatrixFunctionsTest, SolveHomogeneous) {
  const std::vector<double> x = MatrixFunctions::solveHomogeneous(DynamicMatrix(2, 2, {1, 1, 1, 1}));
  ASSERT_EQ(x.size(), 2u);
  // The solution is a unit vector whose sign is free, so the magnitude and the relation x[0] =
  // -x[1] are tested instead of fixed values.
  EXPECT_NEAR(std::fabs(x[0]), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(x[0], -x[1], 1e-12);
  // This matrix has full rank and therefore no exact null vector. The answer is the direction of
  // the smallest singular value, here 1 on the second axis.
  const std::vector<double> y = MatrixFunctions::solveHomogeneous(DynamicMatrix(3, 3, {3, 0, 0, 0, 1, 0, 0, 0, 2}));
  EXPECT_NEAR(std::fabs(y[1]), 1.0, 1e-15);
  EXPECT_EQ(y[0], 0);
  EXPECT_EQ(y[2], 0);
  // Without columns there are no unknowns, so the solution is empty.
  EXPECT_TRUE(MatrixFunctions::solveHomogeneous(DynamicMatrix(3, 0)).empty());
}

TEST(MatrixFunctionsTest, SvdAgreesWithEigen) {
  const DynamicMatrix a = randomMatrix(9, 5, 11);
  const Eigen::JacobiSVD<Eigen::MatrixXd> e(toEigen(a), Eigen::ComputeFullU | Eigen::ComputeFullV);
  DynamicMatrix u, v;
  std::vector<double> w;
  EXPECT_EQ(MatrixFunctions::svd(a, u, w, v), 0);
  ASSERT_EQ(w.size(), 5u);
  // Eigen sorts singular values in decreasing order, so comparing by index also checks the order.
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(w[i], e.singularValues()[i], 1e-12);
  // Reconstruction A = U diag(w) V^T.
  DynamicMatrix s(9, 5);
  for (int i = 0; i < 5; ++i) s(i, i) = w[i];
  const DynamicMatrix back = (u * s) * transpose(v);
  for (std::size_t i = 0; i < a.elements.size(); ++i) EXPECT_NEAR(back.elements[i], a.elements[i], 1e-12);

  // svdThin replaces its input with the left factor, so it works on a copy and a remains available
  // for the comparison below.
  DynamicMatrix thin = a, vt;
  double wt[5];
  EXPECT_EQ(MatrixFunctions::svdThin(thin, wt, vt), 0);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(wt[i], w[i], 1e-12);
  DynamicMatrix st(5, 5);
  for (int i = 0; i < 5; ++i) st(i, i) = wt[i];
  // thin now holds the 9 x 5 left factor, so a square 5 x 5 diagonal is enough to rebuild a.
  const DynamicMatrix back2 = (thin * st) * transpose(vt);
  ASSERT_EQ(back2.rows, 9);
  for (std::size_t i = 0; i < a.elements.size(); ++i) EXPECT_NEAR(back2.elements[i], a.elements[i], 1e-12);
}

TEST(MatrixFunctionsTest, Inverses) {
  const DynamicMatrix a = randomMatrix(5, 5, 3);
  DynamicMatrix inverse;
  EXPECT_TRUE(MatrixFunctions::invert(inverse, a));
  const Eigen::MatrixXd expected = toEigen(a).inverse();
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_NEAR(inverse(r, c), expected(r, c), 1e-11);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(MatrixFunctions::invert(inverse, DynamicMatrix(2, 3)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "*********>>>FATAL:MATRIX FUNCTIONS INVERT(self) rows 2 != cols 3\n");
  // A refused 2 x 3 input still changes the output: it was 5 x 5 from the successful call and is
  // now 2 x 2.
  EXPECT_EQ(inverse.rows, 2);
  EXPECT_EQ(inverse.cols, 2);
  // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0.
  EXPECT_FALSE(MatrixFunctions::invert(inverse, DynamicMatrix(2, 2, {1, 2, 2, 4})));

  MatrixF<double, 6, 6> m = MatrixF<double, 6, 6>::identity(), out;
  EXPECT_TRUE(MatrixFunctions::inv(m, out));
  EXPECT_EQ(out, m);
  // Clearing column 2 of the identity makes the matrix singular.
  for (int r = 0; r < 6; ++r) m(r, 2) = 0;
  // Gives out recognizable content, so the final comparison proves that a failed inv leaves it
  // untouched.
  out = MatrixF<double, 6, 6>() + 7.0 * MatrixF<double, 6, 6>::identity();
  const MatrixF<double, 6, 6> before = out;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(MatrixFunctions::inv(m, out));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MatrixFunctions::inv: Matrix not invertible!\n");
  EXPECT_EQ(out, before);
}

// The run-time sized inverse reports a non-square or singular input on
// standard output and leaves the output as it was.
TEST(MatrixFunctionsTest, RunTimeSizedInv) {
  const DynamicMatrix a = randomMatrix(12, 12, 5);
  DynamicMatrix out(12, 12);
  ASSERT_TRUE(MatrixFunctions::inv(a, out));
  const Eigen::MatrixXd expected = toEigen(a).inverse();
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 12; ++c) EXPECT_NEAR(out(r, c), expected(r, c), 1e-10);

  struct Case {
    DynamicMatrix input;
    const char* message;
  };
  // The rows cover a non-square shape, an all-zero square matrix, and a triangular matrix with a
  // unit diagonal that is refused because it contains an infinity.
  const Case cases[] = {
      {DynamicMatrix(3, 4), "*********>>>FATAL:MATRIX FUNCTIONS INVERT rows 3 != cols 4\n"},
      {DynamicMatrix(4, 4), "MatrixFunctions::inv: Matrix not invertible!\n"},
      {DynamicMatrix(2, 2, {1.0, std::numeric_limits<double>::infinity(), 0.0, 1.0}),
       "MatrixFunctions::inv: Matrix not invertible!\n"},
  };
  for (const Case& c : cases) {
    // Its shape differs from the first two inputs, so resizing would be noticed as well as
    // overwritten elements.
    DynamicMatrix kept(2, 2, {7.0, 7.0, 7.0, 7.0});
    testing::internal::CaptureStdout();
    EXPECT_FALSE(MatrixFunctions::inv(c.input, kept));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(kept, DynamicMatrix(2, 2, {7.0, 7.0, 7.0, 7.0}));
  }
}

TEST(MatrixFunctionsTest, RunTimeOrthonormalize) {
  const MatrixF<double, 3, 3> R = KRV::rotationMatrixFromRotationVector({0.1, 0.7, -0.2});
  // Scaling a true rotation by 3 gives a known answer: the reported mean scale must be 3 and the
  // matrix, corrected in place, must return to R.
  DynamicMatrix m(R * 3.0);
  double mean = 0;
  KRV::orthonormalizeRotation(m, &mean);
  EXPECT_NEAR(mean, 3.0, 1e-12);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.elements[i], R[i], 1e-12);
}
