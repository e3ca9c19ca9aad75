// The fixed-size paths of the small dense solves checked against LAPACK, the
// implementation they stand in for: same results within 1e-12 relative on
// well-conditioned systems, same pivots, same failure reports.
#include <gtest/gtest.h>

#include <Eigen/QR>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Math/KRVDynamicMatrix.h"
#include "Math/KRVLapack.h"
#include "Math/KRVMathUtils.h"
#include "Math/KRVMatrixFunctions.h"

using namespace KRV;

namespace {

using Matrix = std::vector<double>;  // n x n, column-major

// Relative to the largest expected magnitude, not to each single entry.
constexpr double kTolerance = 1e-12;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns 0 for an empty list. A NaN entry is passed over, because std::max keeps its first
// argument when the comparison is false.
double maxAbs(const std::vector<double>& v) {
  double m = 0;
  for (double e : v) m = std::max(m, std::fabs(e));
  return m;
}

// Largest difference relative to the largest magnitude of the expected values.
void expectClose(const std::vector<double>& actual, const std::vector<double>& expected, const char* what) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  // The floor keeps the scale positive when all expected values are zero, where the results must
  // then be zero for practical purposes. A NaN among the actual values still fails, since no
  // comparison with NaN holds.
  const double scale = std::max(1e-300, maxAbs(expected));
  for (std::size_t i = 0; i < actual.size(); ++i)
    EXPECT_LE(std::fabs(actual[i] - expected[i]), kTolerance * scale) << what << " entry " << i;
}

// A random orthogonal n x n matrix (column-major).
Eigen::MatrixXd randomOrthogonal(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  Eigen::MatrixXd m(n, n);
  for (int i = 0; i < n * n; ++i) m.data()[i] = u(rng);
  // The Q factor is orthogonal up to rounding whatever the random entries are; R is dropped.
  return Eigen::HouseholderQR<Eigen::MatrixXd>(m).householderQ();
}

// Q diag(d) Q^T for a random orthogonal Q: symmetric, condition max|d| / min|d|.
Matrix symmetricWithEigenvalues(const std::vector<double>& d, std::mt19937& rng) {
  const int n = int(d.size());
  const Eigen::MatrixXd q = randomOrthogonal(n, rng);
  Eigen::VectorXd e(n);
  for (int i = 0; i < n; ++i) e[i] = d[std::size_t(i)];
  // The eigenvalues of the result are the given ones, so the caller decides definiteness and
  // condition: 1, 1.7 and 2.4 give a positive definite matrix of condition 2.4.
  const Eigen::MatrixXd a = q * e.asDiagonal() * q.transpose();
  return Matrix(a.data(), a.data() + n * n);
}

// Two independent orthogonal factors around singular values 1, 1.5, 2 and so on give a matrix
// without symmetry. The condition stays low: 5.5 for n = 10.
Matrix wellConditionedGeneral(int n, std::mt19937& rng) {
  const Eigen::MatrixXd u = randomOrthogonal(n, rng), v = randomOrthogonal(n, rng);
  Eigen::VectorXd s(n);
  for (int i = 0; i < n; ++i) s[i] = 1.0 + i * 0.5;
  const Eigen::MatrixXd a = u * s.asDiagonal() * v.transpose();
  return Matrix(a.data(), a.data() + n * n);
}

std::vector<double> randomVector(int n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> b(static_cast<std::size_t>(n));
  for (double& e : b) e = u(rng);
  return b;
}

// Column-major storage keeps row r, column c at c * n + r; for n = 3, row 1 and column 2 are at
// index 7.
DynamicMatrix rowMajor(const Matrix& columnMajor, int n) {
  DynamicMatrix m(n, n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) m(r, c) = columnMajor[std::size_t(c * n + r)];
  return m;
}

// What LAPACK leaves behind: info is 0 on success and the position of the failure when positive,
// factor is the overwritten matrix and x the overwritten right-hand side.
struct LapackSolve {
  int info;
  Matrix factor;
  std::vector<double> x;
  std::vector<int> pivots;
};

// Both arguments are taken by value because LAPACK overwrites them. The caller can pass the same
// data on to the solver under test. No pivots exist here, so that list stays empty.
LapackSolve lapackCholesky(Matrix a, std::vector<double> b) {
  const int n = int(b.size()), nrhs = 1;
  int info = 0;
  LAPACK_dposv("L", &n, &nrhs, a.data(), &n, b.data(), &n, &info);
  return {info, a, b, {}};
}

// Reads the upper triangle, where the Cholesky helper reads the lower one. The pivots count from
// 1, and negative entries mark 2x2 blocks.
LapackSolve lapackBunchKaufman(Matrix a, std::vector<double> b) {
  const int n = int(b.size()), nrhs = 1;
  std::vector<int> pivots(static_cast<std::size_t>(n));
  int info = 0, lwork = 64 * n;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  LAPACK_dsysv("U", &n, &nrhs, a.data(), &n, pivots.data(), b.data(), &n, work.data(), &lwork, &info);
  return {info, a, b, pivots};
}

// Determinant and inverse from dgetrf / dgetri on a row-major matrix.
double lapackDeterminant(const DynamicMatrix& m) {
  const int n = m.rows;
  Matrix lu(static_cast<std::size_t>(n * n));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) lu[std::size_t(c * n + r)] = m(r, c);
  std::vector<int> pivots(static_cast<std::size_t>(n));
  int info = 0;
  LAPACK_dgetrf(&n, &n, lu.data(), &n, pivots.data(), &info);
  // A positive info means an exact zero on the diagonal of U, hence determinant 0.
  if (info > 0) return 0.0;
  double d = 1;
  // Pivots count from 1, so an entry other than i + 1 is a row swap and flips the sign. Pivots 3,
  // 3, 3 mean two swaps and a positive sign.
  for (int i = 0; i < n; ++i) d *= (pivots[std::size_t(i)] != i + 1 ? -1 : 1) * lu[std::size_t(i * n + i)];
  return d;
}

bool lapackInverse(const DynamicMatrix& m, DynamicMatrix& inverse) {
  const int n = m.rows;
  Matrix lu(static_cast<std::size_t>(n * n));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) lu[std::size_t(c * n + r)] = m(r, c);
  std::vector<int> pivots(static_cast<std::size_t>(n));
  int info = 0, lwork = 64 * n;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  LAPACK_dgetrf(&n, &n, lu.data(), &n, pivots.data(), &info);
  // dgetri works on the factors of dgetrf, so it runs only after a successful factorisation. On
  // failure the output matrix is left as it was.
  if (info == 0) LAPACK_dgetri(&n, lu.data(), &n, pivots.data(), work.data(), &lwork, &info);
  if (info != 0) return false;
  inverse = rowMajor(lu, n);
  return true;
}

// The smallest right singular vector from dgesvd, for a row-major m x n matrix.
std::vector<double> lapackSmallestSingularVector(const DynamicMatrix& a) {
  const int m = a.rows, n = a.cols;
  Matrix col(static_cast<std::size_t>(m * n));
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < n; ++c) col[std::size_t(c * m + r)] = a(r, c);
  // One singular value per column, which presumes at least as many rows as columns; the tests keep
  // to that.
  std::vector<double> w(static_cast<std::size_t>(n)), vt(static_cast<std::size_t>(n * n));
  double u = 0;
  int lwork = 10 * (m + n) * n, info = 0;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  // "N" skips the left vectors, so a single double can stand in for U. "A" asks for all n rows of
  // V^T.
  LAPACK_dgesvd("N", "A", &m, &n, col.data(), &m, w.data(), &u, &m, vt.data(), &n, work.data(), &lwork, &info);
  std::vector<double> x(static_cast<std::size_t>(n));
  // Singular values come in decreasing order, so the last row of V^T belongs to the smallest. In
  // column-major order that row is spread out: indices 2, 5 and 8 for n = 3.
  for (int i = 0; i < n; ++i) x[std::size_t(i)] = vt[std::size_t(i * n + n - 1)];
  return x;
}

// Equal up to the sign a singular vector is free to take.
void expectSameDirection(std::vector<double> actual, const std::vector<double>& expected, const char* what) {
  double dot = 0;
  for (std::size_t i = 0; i < actual.size(); ++i) dot += actual[i] * expected[i];
  // A negative dot product means the opposite sign was chosen. The flip changes only the local
  // copy.
  if (dot < 0)
    for (double& e : actual) e = -e;
  expectClose(actual, expected, what);
}

}  // namespace

TEST(FixedSizeSolversTest, CholeskyAgreesWithLapack) {
  std::mt19937 rng(7);
  for (int n = 1; n <= 10; ++n) {
    std::vector<double> d(static_cast<std::size_t>(n));
    // Eigenvalues from 1 up to 7.3 at n = 10, all positive, as Cholesky requires.
    for (int i = 0; i < n; ++i) d[std::size_t(i)] = 1.0 + i * 0.7;
    const Matrix a = symmetricWithEigenvalues(d, rng);
    const std::vector<double> b = randomVector(n, rng);
    const LapackSolve expected = lapackCholesky(a, b);
    ASSERT_EQ(expected.info, 0);

    Matrix factor = a;
    std::vector<double> x = b;
    // The modifiable pointer selects the overload that leaves the factor in place of the matrix,
    // so a copy is passed and then compared too.
    EXPECT_EQ(solveCholesky(factor.data(), n, x.data()), 0) << n;
    expectClose(x, expected.x, "solution");
    expectClose(factor, expected.factor, "factor");  // the upper triangle is untouched by both
    x = b;
    // The overload for a const matrix must give the same solution without handing out a factor.
    EXPECT_EQ(solveCholesky(static_cast<const double*>(a.data()), n, x.data()), 0) << n;
    expectClose(x, expected.x, "solution on a view");
  }
}

TEST(FixedSizeSolversTest, CholeskyReportsTheFailingMinorLikeLapack) {
  struct Case {
    const char* name;
    int n;
    Matrix a;  // column-major, lower triangle read
  };
  // The expected position comes from LAPACK, not from the table. In the second case the pivots are
  // 1 and 1 - 2 * 2 = -3, so minor 2 fails. In the third they are 1, 1 and 2 - 1 - 1 = 0, so minor
  // 3 fails, because zero is not positive either.
  const Case cases[] = {
      {"negative first pivot", 3, {-1, 0, 0, 0, 2, 0, 0, 0, 3}},
      {"indefinite 2x2 minor", 3, {1, 2, 0, 2, 1, 0, 0, 0, 3}},
      {"semidefinite third minor", 3, {1, 1, 1, 1, 2, 2, 1, 2, 2}},
      {"zero matrix", 4, Matrix(16, 0.0)},
      {"NaN on the diagonal", 2, {1, 0, 0, kNaN}},
  };
  for (const Case& c : cases) {
    const std::vector<double> b(static_cast<std::size_t>(c.n), 1.0);
    const LapackSolve expected = lapackCholesky(c.a, b);
    ASSERT_GT(expected.info, 0) << c.name;
    std::vector<double> x = b;
    EXPECT_EQ(solveCholesky(static_cast<const double*>(c.a.data()), c.n, x.data()), expected.info) << c.name;
    // A failed solve must leave the right-hand side untouched, as LAPACK does when the
    // factorisation stops.
    EXPECT_EQ(x, b) << c.name;
    Matrix factor = c.a;
    x = b;
    EXPECT_EQ(solveCholesky(factor.data(), c.n, x.data()), expected.info) << c.name;
    EXPECT_EQ(x, b) << c.name;
  }
}

TEST(FixedSizeSolversTest, BunchKaufmanAgreesWithLapack) {
  std::mt19937 rng(11);
  std::vector<Matrix> systems;
  for (int n = 1; n <= 10; ++n) {
    // Indefinite: eigenvalues of alternating sign, condition 4.
    std::vector<double> d(static_cast<std::size_t>(n));
    // For n = 4 this gives 1, -2, 3, -4. The max avoids a division of zero by zero at n = 1.
    for (int i = 0; i < n; ++i) d[std::size_t(i)] = (i % 2 ? -1.0 : 1.0) * (1.0 + 3.0 * i / std::max(1, n - 1));
    systems.push_back(symmetricWithEigenvalues(d, rng));
  }
  // A zero diagonal forces 2x2 blocks; a small leading entry forces interchanges.
  systems.push_back({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 2, 0});
  systems.push_back({1e-3, 2, 3, 2, 1e-3, 4, 3, 4, 5});
  systems.push_back({4, 1, 0.5, 0, 1, 0, 3, 1, 0.5, 3, 0, 2, 0, 1, 2, 1e-4});
  for (const Matrix& a : systems) {
    // Recovers the order from the element count, 16 to 4. Rounding guards against a root slightly
    // below the whole number.
    const int n = int(std::lround(std::sqrt(double(a.size()))));
    const std::vector<double> b = randomVector(n, rng);
    const LapackSolve expected = lapackBunchKaufman(a, b);
    ASSERT_EQ(expected.info, 0);

    Matrix factor = a;
    std::vector<double> x = b;
    std::vector<int> pivots(static_cast<std::size_t>(n));
    EXPECT_EQ(solveBunchKaufman(factor.data(), n, x.data(), pivots.data()), 0) << n;
    // Pivots are compared exactly: they say how the factor is to be read, so an equal solution
    // alone would not be enough.
    EXPECT_EQ(pivots, expected.pivots) << n;
    expectClose(x, expected.x, "solution");
    expectClose(factor, expected.factor, "factor");
    x = b;
    EXPECT_EQ(solveBunchKaufman(static_cast<const double*>(a.data()), n, x.data(), pivots.data()), 0) << n;
    expectClose(x, expected.x, "solution on a view");
  }
}

TEST(FixedSizeSolversTest, BunchKaufmanReportsSingularLikeLapack) {
  struct Case {
    const char* name;
    int n;
    Matrix a;  // column-major, upper triangle read
  };
  // With the upper triangle the elimination runs from the last column backwards, so the zero 3x3
  // matrix reports 3, not 1. The rank-one case uses the last 1 as pivot, leaves 1 - 1 = 0 in the
  // first column and reports 1.
  const Case cases[] = {
      {"zero matrix", 3, Matrix(9, 0.0)},
      {"zero last row and column", 3, {2, 1, 0, 1, 3, 0, 0, 0, 0}},
      {"rank one", 2, {1, 1, 1, 1}},
      {"NaN on the diagonal", 2, {1, 0, 0, kNaN}},
  };
  for (const Case& c : cases) {
    const std::vector<double> b(static_cast<std::size_t>(c.n), 1.0);
    const LapackSolve expected = lapackBunchKaufman(c.a, b);
    ASSERT_GT(expected.info, 0) << c.name;
    std::vector<double> x = b;
    std::vector<int> pivots(static_cast<std::size_t>(c.n));
    EXPECT_EQ(solveBunchKaufman(static_cast<const double*>(c.a.data()), c.n, x.data(), pivots.data()), expected.info)
        << c.name;
    EXPECT_EQ(x, b) << c.name;
  }
}

TEST(FixedSizeSolversTest, DeterminantAndInverseAgreeWithLapack) {
  std::mt19937 rng(5);
  for (int n = 1; n <= 10; ++n) {
    const DynamicMatrix a = rowMajor(wellConditionedGeneral(n, rng), n);
    const double expected = lapackDeterminant(a);
    // Relative to the determinant itself, which is safely away from zero: its magnitude is the
    // product of the singular values, 1 * 1.5 * 2 = 3 for n = 3.
    EXPECT_LE(std::fabs(MatrixFunctions::det(a) - expected), kTolerance * std::fabs(expected)) << n;
    DynamicMatrix inverse, expectedInverse;
    ASSERT_TRUE(lapackInverse(a, expectedInverse));
    // The output comes first here, whereas inv below takes it second. The output starts empty, so
    // the call also has to give it its size.
    EXPECT_TRUE(MatrixFunctions::invert(inverse, a)) << n;
    EXPECT_EQ(inverse.rows, n);
    expectClose(inverse.elements, expectedInverse.elements, "inverse");
    // The fixed-size 6x6 inverse has its own entry point and is held to the same expected values.
    if (n == 6) {
      OXM::Math::MatrixF<double, 6, 6> out;
      EXPECT_TRUE(MatrixFunctions::inv(a.toFixed<6, 6>(), out));
      expectClose(std::vector<double>(out.data(), out.data() + 36), expectedInverse.elements, "6x6 inverse");
    }
  }
}

TEST(FixedSizeSolversTest, SingularMatricesAreReportedLikeLapack) {
  // Exactly singular in floating point: equal rows, a zero column, a rank-2
  // 3x3 whose elimination ends in an exact zero.
  const DynamicMatrix cases[] = {
      DynamicMatrix(3, 3, {1, 2, 3, 1, 2, 3, 4, 5, 7}),
      DynamicMatrix(4, 4, {1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 9, 1, 0, 1, 1}),
      DynamicMatrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}),
      DynamicMatrix(9, 9),
  };
  for (const DynamicMatrix& a : cases) {
    EXPECT_EQ(MatrixFunctions::det(a), lapackDeterminant(a)) << a.rows;
    DynamicMatrix expected, inverse;
    // Whether a matrix counts as singular is decided by LAPACK's own run, so the test demands the
    // same verdict and not a fixed one.
    const bool invertible = lapackInverse(a, expected);
    EXPECT_EQ(MatrixFunctions::invert(inverse, a), invertible) << a.rows;
    if (!invertible) {
      // After a failure the dynamic version returns a zero matrix of the input's size.
      EXPECT_EQ(inverse.elements, std::vector<double>(a.size(), 0.0));
    }
  }
  OXM::Math::MatrixF<double, 6, 6> singular;  // zero
  OXM::Math::MatrixF<double, 6, 6> out;
  // A marker value: unlike the dynamic version, the fixed-size one must leave its output alone on
  // failure. It also prints a message, which is captured so that its text can be checked.
  out(2, 3) = 7;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(MatrixFunctions::inv(singular, out));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MatrixFunctions::inv: Matrix not invertible!\n");
  EXPECT_EQ(out(2, 3), 7);
}

TEST(FixedSizeSolversTest, HomogeneousSolveAgreesWithLapack) {
  std::mt19937 rng(13);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n = 1; n <= 10; ++n) {
    // Covers square systems, one spare row, twice as many rows and a long, thin system.
    for (int rows : {n, n + 1, 2 * n, 60}) {
      // Singular values 1 ... n - 1 and 0.1: a clear gap below the rest.
      const Eigen::MatrixXd left = randomOrthogonal(rows, rng).leftCols(n);
      const Eigen::MatrixXd right = randomOrthogonal(n, rng);
      Eigen::VectorXd s(n);
      // For n = 3 the values are 1, 2 and 0.1. The gap makes the wanted vector unique up to its
      // sign and stable against rounding.
      for (int i = 0; i < n; ++i) s[i] = i + 1 == n ? 0.1 : 1.0 + i;
      const Eigen::MatrixXd e = left * s.asDiagonal() * right.transpose();
      DynamicMatrix a(rows, n);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < n; ++c) a(r, c) = e(r, c);
      const std::vector<double> x = MatrixFunctions::solveHomogeneous(a);
      expectSameDirection(x, lapackSmallestSingularVector(a), "singular vector");
    }
  }
  // A homography system of four exact point pairs, padded with a zero row:
  // the null vector is the homography itself.
  const double h[9] = {1.2, 0.1, 3, -0.2, 0.9, -1, 0.001, 0.002, 1};
  DynamicMatrix a(9, 9);
  const double points[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1.5}};
  for (int i = 0; i < 4; ++i) {
    const double x = points[i][0], y = points[i][1];
    const double w = h[6] * x + h[7] * y + h[8];
    const double mx = (h[0] * x + h[1] * y + h[2]) / w, my = (h[3] * x + h[4] * y + h[5]) / w;
    // Each row is the mapping equation multiplied by w: h0 x + h1 y + h2 - mx (h6 x + h7 y + h8) =
    // 0. For the point (1, 0), w is 1.001 and mx is 4.2 / 1.001, so 4.2 - mx * 1.001 vanishes.
    const double r0[9] = {x, y, 1, 0, 0, 0, -mx * x, -mx * y, -mx};
    const double r1[9] = {0, 0, 0, x, y, 1, -my * x, -my * y, -my};
    for (int c = 0; c < 9; ++c) a(2 * i, c) = r0[c], a(2 * i + 1, c) = r1[c];
  }
  std::vector<double> expected(h, h + 9);
  double norm = 0;
  for (double e : expected) norm += e * e;
  // The solver returns a vector of unit length, so the expected homography is scaled to length 1
  // before the comparison.
  for (double& e : expected) e /= std::sqrt(norm);
  expectSameDirection(MatrixFunctions::solveHomogeneous(a), expected, "homography");
  // Running LAPACK on the same system confirms the expectation independently of the solver under
  // test.
  expectSameDirection(lapackSmallestSingularVector(a), expected, "homography from LAPACK");

  // Rank 2 of 9: the answer is any unit vector of the null space.
  DynamicMatrix lowRank(9, 9);
  // cos(0.7 (9r + c)) is the sum of two products of a row term and a column term, hence rank 2 and
  // a null space of dimension 7.
  for (int i = 0; i < 81; ++i) lowRank.elements[std::size_t(i)] = std::cos(i * 0.7);
  const std::vector<double> x = MatrixFunctions::solveHomogeneous(lowRank);
  double length = 0;
  for (double e : x) length += e * e;
  EXPECT_NEAR(length, 1.0, 1e-14);
  // With no single right vector to compare against, the test checks the defining property, that
  // the matrix maps the result to zero, along with the unit length above.
  EXPECT_LE(maxAbs(lowRank * x), 1e-13);
}
