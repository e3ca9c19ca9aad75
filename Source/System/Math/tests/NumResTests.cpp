/*
 * Checks dense matrix routines: LU factorisation with inverse and solve, singular value
 * decomposition, Cholesky and Jacobi eigenvalues. The routines overwrite their input with factors
 * or leftovers, so the tests either inspect that content or keep a copy for rebuilding the
 * original matrix. Small hand-worked cases fix signs, pivots and messages exactly, while seeded
 * random matrices are compared with Eigen. Run-time sized and fixed-size overloads are both
 * exercised, and for LU they must agree bit for bit.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <random>

#include "Math/KRVNumRes.h"

using OXM::Math::MatrixF;
using OXM::Math::VectorF;

namespace {
// Compares against a row-major list. The size assertion returns from this helper only, so the
// calling test carries on after a mismatch.
template <typename T>
void expectMatrix(const DynamicMatrixT<T>& m, const std::vector<double>& expected, double tol) {
  ASSERT_EQ(m.elements.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(m.elements[i], expected[i], tol) << "element " << i;
}
// The seed makes a matrix repeatable between runs, so a failing element can be reproduced.
DynamicMatrix randomNumResMatrix(int rows, int cols, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  DynamicMatrix m(rows, cols);
  for (double& e : m.elements) e = u(rng);
  return m;
}
}  // namespace

TEST(NumResLUTest, InverseExamples) {
  DynamicMatrix a(2, 2, {4, 7, 2, 6}), y(2, 2);
  EXPECT_TRUE(NumRes::inv(a, y));
  // The determinant is 4 * 6 - 7 * 2 = 10, and the adjugate {6, -7, -2, 4} divided by it gives
  // these values.
  expectMatrix(y, {0.6, -0.7, -0.2, 0.4}, 1e-15);
  DynamicMatrix swap(2, 2, {0, 1, 1, 0});
  std::vector<int32_t> index(2);
  double parity = 0;
  // ludecomp factors in place, and swap is still needed for the inverse below.
  DynamicMatrix copy = swap;
  NumRes::ludecomp(copy, index, parity);
  // index records the row chosen at each step: step 0 exchanges with row 1 and step 1 stays on row
  // 1. One exchange makes the parity -1.
  EXPECT_EQ(index, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(parity, -1);
  EXPECT_TRUE(NumRes::inv(swap, y));
  expectMatrix(y, {0, 1, 1, 0}, 0);
  // After inv the argument holds its LU factors. The exchanged rows form the identity, so nothing
  // is left to eliminate.
  expectMatrix(swap, {1, 0, 0, 1}, 0);
  // Powers of two have exact reciprocals, which allows a tolerance of 0.
  DynamicMatrix diag(3, 3, {2, 0, 0, 0, 4, 0, 0, 0, 8}), yd(3, 3);
  EXPECT_TRUE(NumRes::inv(diag, yd));
  expectMatrix(yd, {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125}, 0);
  // Against Eigen on a larger matrix.
  DynamicMatrix r = randomNumResMatrix(6, 6, 2), yr(6, 6);
  // This is a view of r, not a copy. The Eigen inverse must be computed before inv replaces r with
  // its factors.
  Eigen::Map<Eigen::Matrix<double, 6, 6, Eigen::RowMajor>> er(r.data());
  const Eigen::Matrix<double, 6, 6> expected = er.inverse();
  EXPECT_TRUE(NumRes::inv(r, yr));
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(yr.elements[i], expected(i / 6, i % 6), 1e-12);
}

// The fixed-size members run the same arithmetic as the run-time sized ones:
// bit-identical factors, pivots and inverses, also for a replaced zero pivot.
TEST(NumResLUTest, FixedSizeMatchesRunTimeSizeExactly) {
  auto check = [](const DynamicMatrix& input) {
    MatrixF<double, 6, 6> fixed = input.toFixed<6, 6>(), fixedInverse;
    DynamicMatrix runtime = input, runtimeInverse(6, 6);
    EXPECT_EQ(NumRes::inv(fixed, fixedInverse), NumRes::inv(runtime, runtimeInverse));
    // Compares what inv left in its arguments, which are the factors and not the original input.
    EXPECT_EQ(std::vector<double>(fixed.data(), fixed.data() + 36), runtime.elements);
    EXPECT_EQ(std::vector<double>(fixedInverse.data(), fixedInverse.data() + 36), runtimeInverse.elements);

    // Fresh copies, since the matrices above were consumed by inv.
    MatrixF<double, 6, 6> factors = input.toFixed<6, 6>();
    DynamicMatrix runtimeFactors = input;
    int32_t index[6];
    std::vector<int32_t> runtimeIndex(6);
    double parity = 0, runtimeParity = 0;
    NumRes::ludecomp(factors, index, parity);
    NumRes::ludecomp(runtimeFactors, runtimeIndex, runtimeParity);
    EXPECT_EQ(std::vector<int32_t>(index, index + 6), runtimeIndex);
    EXPECT_EQ(parity, runtimeParity);
    const double b[6] = {1, -2, 3, 0.5, 0, 4};
    double x[6];
    // Left empty on purpose: the run-time sized lusolve has to size its result.
    std::vector<double> runtimeX;
    NumRes::lusolve(factors, index, b, x);
    NumRes::lusolve(runtimeFactors, runtimeIndex, std::vector<double>(b, b + 6), runtimeX);
    EXPECT_EQ(std::vector<double>(x, x + 6), runtimeX);
  };
  for (unsigned seed = 1; seed <= 5; ++seed) check(randomNumResMatrix(6, 6, seed));
  DynamicMatrix singular = randomNumResMatrix(6, 6, 9);
  // Rows 4 and 5 become equal, so the matrix has no inverse.
  for (int c = 0; c < 6; ++c) singular(5, c) = singular(4, c);
  check(singular);
}

TEST(NumResLUTest, SingularAndBadInput) {
  // Tied scaled pivots take the later row; the zero pivot becomes 1e-20, and
  // the singular matrix is reported as false.
  DynamicMatrix tie(2, 2, {1, 2, 2, 4}), y(2, 2);
  EXPECT_FALSE(NumRes::inv(tie, y));
  // Row scaling makes both candidates 1/2 and 2/4, a tie that row 1 wins. The multiplier is 0.5
  // and the last pivot 2 - 0.5 * 4 = 0, replaced by 1e-20.
  expectMatrix(tie, {2, 4, 0.5, 1e-20}, 0);
  // Back substitution through the tiny pivot: for the first column 1 / 1e-20 = 1e20, then (0 - 4 *
  // 1e20) / 2 = -2e20. The tolerance of 1e5 is about 1e-15 relative to these magnitudes.
  expectMatrix(y, {-2e20, 1e20, 1e20, -5e19}, 1e5);
  // A row of zeros has no scale factor and ends the factorisation early: the input is cleared, the
  // output keeps its nines and nothing is printed.
  DynamicMatrix zeroRow(2, 2, {0, 0, 1, 2}), untouched(2, 2, {9, 9, 9, 9});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(NumRes::inv(zeroRow, untouched));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  expectMatrix(zeroRow, {0, 0, 0, 0}, 0);
  expectMatrix(untouched, {9, 9, 9, 9}, 0);
  // Filled with 5 so that the untouched second entry can be told from the -1 that marks the
  // failure in the first.
  std::vector<int32_t> index(2, 5);
  double parity;
  DynamicMatrix again(2, 2, {0, 0, 1, 2});
  NumRes::ludecomp(again, index, parity);
  EXPECT_EQ(index[0], -1);
  EXPECT_EQ(index[1], 5);
  // The reverse of the zero-row case: here the output is cleared, the input is kept and a message
  // is printed.
  DynamicMatrix wide(2, 3, {1, 2, 3, 4, 5, 6}), yw(2, 2, {1, 1, 1, 1});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(NumRes::inv(wide, yw));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "NumRes::inv: Matrix is not symmetric!\n");
  expectMatrix(yw, {0, 0, 0, 0}, 0);
  expectMatrix(wide, {1, 2, 3, 4, 5, 6}, 0);
}

TEST(NumResLUTest, FixedFloatAndSolveInPlace) {
  MatrixF<double, 3, 3> a(3, 1, 2, 1, 4, 1, 2, 1, 5), lu = a, y;
  int32_t index[3];
  double parity;
  NumRes::ludecomp(lu, index, parity);
  const double b[3] = {1, 2, 3};
  double x[3], inPlace[3] = {1, 2, 3};
  NumRes::lusolve(lu, index, b, x);
  // Right-hand side and result may be the same array, and the answer must match the separate-array
  // call bit for bit.
  NumRes::lusolve(lu, index, inPlace, inPlace);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(x[i], inPlace[i]);
  const auto check = a * VectorF<double, 3>(x[0], x[1], x[2]);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(check[i], b[i], 1e-14);
  MatrixF<double, 3, 3> copy = a;
  EXPECT_TRUE(NumRes::inv(copy, y));
  MatrixF<float, 2, 2> f(1, 2, 2, 4), fy;
  EXPECT_FALSE(NumRes::inv(f, fy));
  // The replacement pivot 1e-20 rounded to float. It sits at (1, 1) because f now holds its
  // factors.
  EXPECT_EQ(f(1, 1), 9.99999968e-21f);
  DynamicMatrixFloat ff(2, 2, {4, 7, 2, 6}), ffy(2, 2);
  EXPECT_TRUE(NumRes::inv(ff, ffy));
  EXPECT_NEAR(ffy.elements[1], -0.7f, 1e-6);
  float fparity;
  // Starts empty, so ludecomp must give it the right length.
  std::vector<int32_t> findex;
  DynamicMatrixFloat swap(2, 2, {0, 1, 1, 0});
  NumRes::ludecomp(swap, findex, fparity);
  EXPECT_EQ(fparity, -1.0f);
}

TEST(NumResSVDTest, SmallExamples) {
  DynamicMatrix one(1, 1, {5}), v(1, 1);
  std::vector<double> w(1);
  EXPECT_TRUE(NumRes::svd(one, w, v));
  // Signs of the factors are a convention fixed here: (-1) * 5 * (-1) = 5, and for the input -5
  // below (-1) * 5 * 1 = -5. The singular value itself stays non-negative.
  EXPECT_EQ(one.elements[0], -1);
  EXPECT_EQ(w[0], 5);
  EXPECT_EQ(v.elements[0], -1);
  DynamicMatrix negative(1, 1, {-5});
  NumRes::svd(negative, w, v);
  EXPECT_EQ(negative.elements[0], -1);
  EXPECT_EQ(w[0], 5);
  EXPECT_EQ(v.elements[0], 1);
  DynamicMatrix diag(2, 2, {3, 0, 0, 4}), v2(2, 2);
  std::vector<double> w2(2);
  NumRes::svd(diag, w2, v2);
  // The values keep the order of the columns; sorting is the separate job of svdsort.
  EXPECT_EQ(w2, (std::vector<double>{3, 4}));
  expectMatrix(diag, {-1, 0, 0, -1}, 0);
  expectMatrix(v2, {-1, 0, 0, -1}, 0);
  DynamicMatrix mixed(2, 2, {2, 0, 0, -3});
  NumRes::svd(mixed, w2, v2);
  EXPECT_EQ(w2, (std::vector<double>{2, 3}));
  // For the entry -3 the value is made positive and the sign moves into the second column of V.
  expectMatrix(v2, {-1, 0, 0, 1}, 0);
  DynamicMatrix zero(2, 2);
  NumRes::svd(zero, w2, v2);
  // Even for a zero matrix U and V come back as orthonormal columns, not zeros.
  expectMatrix(zero, {1, 0, 0, 1}, 0);
  expectMatrix(v2, {1, 0, 0, 1}, 0);
}

TEST(NumResSVDTest, ReconstructsAndAgreesWithEigen) {
  DynamicMatrix a(2, 2, {1, 2, 3, 4}), v(2, 2);
  std::vector<double> w(2);
  EXPECT_TRUE(NumRes::svd(a, w, v));
  // The product of the two values is 2, the magnitude of the determinant 1 * 4 - 2 * 3 = -2.
  EXPECT_NEAR(w[0], 0.365966, 1e-6);
  EXPECT_NEAR(w[1], 5.464986, 1e-6);
  // Covers tall, wide, square and single-row input. There is one singular value per column, so the
  // 4 x 7 case yields seven, of which at least three are zero up to rounding.
  for (const auto& shape : {std::pair{7, 4}, std::pair{4, 7}, std::pair{12, 12}, std::pair{1, 3}}) {
    const DynamicMatrix input = randomNumResMatrix(shape.first, shape.second, 9);
    DynamicMatrix u = input, vv(shape.second, shape.second);
    std::vector<double> ww(shape.second);
    ASSERT_TRUE(NumRes::svd(u, ww, vv));
    DynamicMatrix s(shape.second, shape.second);
    for (int i = 0; i < shape.second; ++i) s(i, i) = ww[i];
    // Rebuilds U * S * V^T. u was overwritten by svd, which is why input is kept as a separate
    // constant.
    const DynamicMatrix back = (u * s) * transpose(vv);
    for (std::size_t i = 0; i < input.elements.size(); ++i) EXPECT_NEAR(back.elements[i], input.elements[i], 1e-12);
    Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> e(
        input.data(), shape.first, shape.second);
    Eigen::VectorXd expected = Eigen::JacobiSVD<Eigen::MatrixXd>(e).singularValues();
    // Sorted as a copy, because ww must stay matched with the columns of u and vv until svdsort
    // reorders the three together.
    std::vector<double> sorted = ww;
    std::sort(sorted.rbegin(), sorted.rend());
    // Eigen returns min(rows, cols) values, fewer than sorted holds for wide input, so its size
    // bounds the loop.
    for (int i = 0; i < expected.size(); ++i) EXPECT_NEAR(sorted[i], expected[i], 1e-12);
    // Rebuilding again after the sort shows that values and columns moved together; a column left
    // behind would change the product.
    NumRes::svdsort(u, ww, vv);
    const DynamicMatrix sortedBack = (u * [&] {
      DynamicMatrix d(shape.second, shape.second);
      for (int i = 0; i < shape.second; ++i) d(i, i) = ww[i];
      return d;
    }()) * transpose(vv);
    for (std::size_t i = 0; i < input.elements.size(); ++i)
      EXPECT_NEAR(sortedBack.elements[i], input.elements[i], 1e-12);
  }
  MatrixF<float, 3, 3> f(1, 2, 0, 0, 3, 1, 1, 0, 2), fv;
  VectorF<float, 3> fw;
  EXPECT_TRUE(NumRes::svd(f, fw, fv));
}

TEST(NumResSVDTest, NonConvergenceIsReported) {
  // Comparisons with NaN are false, so the convergence test cannot succeed and the routine has to
  // give up by itself.
  DynamicMatrix a(2, 2, {std::numeric_limits<double>::quiet_NaN(), 1, 0, 1}), v(2, 2);
  std::vector<double> w(2);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(NumRes::svd(a, w, v));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "NumRes:Problematic assert...\n\n");
}

TEST(NumResSVDTest, SolveAndSort) {
  const DynamicMatrix identity = DynamicMatrix::identity(2);
  std::vector<double> x;
  // A zero singular value contributes 0 instead of a division by zero: 4 / 2 = 2 for the first
  // unknown, and the 5 is dropped.
  NumRes::svdsolve(identity, x, {2, 0}, identity, {4, 5});
  EXPECT_EQ(x, (std::vector<double>{2, 0}));
  DynamicMatrix a(2, 2, {1, 2, 3, 4}), v(2, 2);
  std::vector<double> w(2);
  NumRes::svd(a, w, v);
  std::vector<double> b = {5, 6};
  NumRes::svdsolve(a, x, w, v, b);
  EXPECT_NEAR(x[0], -4, 1e-12);
  EXPECT_NEAR(x[1], 4.5, 1e-12);
  // b serves as right-hand side and result at once, and must end up equal to the separate result.
  NumRes::svdsolve(a, b, w, v, b);
  EXPECT_EQ(b, x);
  struct Case {
    std::vector<double> w, sorted;
    // Original column number expected at each position after the sort.
    std::vector<int> columns;
  };
  // In the second case the two equal values come out as columns 1 and 0, so ties do not keep their
  // original order.
  const Case cases[] = {{{1, 3, 2}, {3, 2, 1}, {1, 2, 0}}, {{2, 2, 3}, {3, 2, 2}, {2, 1, 0}}};
  for (const Case& c : cases) {
    // Entries name their own column, so after the sort a cell tells where it came from.
    DynamicMatrix u(2, 3, {0, 1, 2, 10, 11, 12}), vv(3, 3, {0, 1, 2, 0, 1, 2, 0, 1, 2});
    std::vector<double> ws = c.w;
    NumRes::svdsort(u, ws, vv);
    EXPECT_EQ(ws, c.sorted);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(u(0, i), c.columns[i]);
      EXPECT_EQ(vv(2, i), c.columns[i]);
    }
  }
  MatrixF<double, 3, 3> u3 = MatrixF<double, 3, 3>::identity(), v3 = u3;
  double x3[3];
  const double w3[3] = {2, 4, 0}, b3[3] = {2, 4, 6};
  NumRes::svdsolve(u3, x3, w3, v3, b3);
  EXPECT_EQ(x3[0], 1);
  EXPECT_EQ(x3[1], 1);
  EXPECT_EQ(x3[2], 0);
}

TEST(NumResCholeskyJacobiTest, Cholesky) {
  DynamicMatrix a(3, 3, {4, 12, -16, 12, 37, -43, -16, -43, 98});
  EXPECT_TRUE(NumRes::choldc(a));
  // Only the lower factor remains and the upper triangle is zeroed. Check by rows: 6 * 6 + 1 = 37,
  // -8 * 6 + 5 = -43 and 64 + 25 + 9 = 98.
  expectMatrix(a, {2, 0, 0, 6, 1, 0, -8, 5, 3}, 1e-14);
  // The triangles disagree, 2 above and 7 below. The factor entry is 2 / 2 = 1, which shows that
  // the upper one is read; 7 would give 3.5.
  MatrixF<double, 2, 2> upperOnly(4, 2, 7, 3);
  EXPECT_TRUE(NumRes::choldc(upperOnly));
  EXPECT_NEAR(upperOnly(1, 1), std::sqrt(2.0), 1e-15);
  EXPECT_EQ(upperOnly(1, 0), 1);
  // The second diagonal term is 1 - 2 * 2 = -3, which has no real root. The first column is
  // already stored by then, and the failing diagonal is left as 0.
  DynamicMatrix notPd(2, 2, {1, 2, 2, 1});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(NumRes::choldc(notPd));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "NumRes::choldc: not positive definite\n");
  expectMatrix(notPd, {1, 0, 2, 0}, 0);
  DynamicMatrix empty;
  EXPECT_TRUE(NumRes::choldc(empty));
  MatrixF<float, 3, 3> f(4, 12, -16, 12, 37, -43, -16, -43, 98);
  EXPECT_TRUE(NumRes::choldc(f));
  EXPECT_NEAR(f(2, 2), 3.0f, 1e-5);
}

TEST(NumResCholeskyJacobiTest, Jacobi) {
  DynamicMatrix a(2, 2, {2, 1, 1, 2}), v;
  std::vector<double> d(2);
  EXPECT_TRUE(NumRes::jacobi(a, v, d));
  EXPECT_NEAR(d[0], 1, 1e-15);
  EXPECT_NEAR(d[1], 3, 1e-15);
  const double r = std::sqrt(0.5);
  // Eigenvectors are columns: (r, -r) belongs to 1 and (r, r) to 3. v was passed empty and is
  // sized by the call.
  expectMatrix(v, {r, r, -r, r}, 1e-15);
  MatrixF<double, 3, 3> diag(5, 0, 0, 0, 1, 0, 0, 0, 3), v3;
  double d3[3];
  EXPECT_TRUE(NumRes::jacobi(diag, v3, d3));
  // Eigenvalues are not sorted; a diagonal matrix keeps its order and needs no rotation.
  EXPECT_EQ(d3[0], 5);
  EXPECT_EQ(d3[1], 1);
  EXPECT_EQ(d3[2], 3);
  EXPECT_EQ(v3, (MatrixF<double, 3, 3>::identity()));
  // Against Eigen's symmetric solver; only the upper triangle is read.
  DynamicMatrix s = randomNumResMatrix(5, 5, 3);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < i; ++j) s(i, j) = 100;  // ignored
  // Mirrors the upper triangle over the filler, giving Eigen the matrix that jacobi should see. It
  // is built first because jacobi may alter s.
  DynamicMatrix full = s;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < i; ++j) full(i, j) = full(j, i);
  std::vector<double> d5(5);
  DynamicMatrix v5;
  EXPECT_TRUE(NumRes::jacobi(s, v5, d5));
  Eigen::Map<Eigen::Matrix<double, 5, 5, Eigen::RowMajor>> e(full.data());
  Eigen::VectorXd expected = Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(Eigen::MatrixXd(e)).eigenvalues();
  // Eigen lists eigenvalues in ascending order. Sorting breaks the pairing with v5, which is not
  // used afterwards.
  std::sort(d5.begin(), d5.end());
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(d5[i], expected[i], 1e-12);
  DynamicMatrix wide(2, 3);
  DynamicMatrix untouched(1, 1, {7});
  testing::internal::CaptureStdout();
  EXPECT_FALSE(NumRes::jacobi(wide, untouched, d));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "NumRes:Problematic assert in NumRes::jacobi, rows and cols unequal\n\n");
  // The shape check comes before the eigenvector matrix is resized or written.
  EXPECT_EQ(untouched.elements[0], 7);
}
