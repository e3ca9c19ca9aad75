/*
 * Compares fast approximations, coordinate helpers, small linear solvers and type-name strings
 * with closed-form values or with Eigen. Approximate functions get wide tolerances, while results
 * with an exact answer are compared for equality or to rounding error. The solvers work in place,
 * so the order in which a right-hand side is filled, solved and reused matters.
 */
#include <gtest/gtest.h>

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <cmath>
#include <complex>
#include <random>
#include <sstream>

#include "Math/KRVDynamicMatrix.h"
#include "Math/KRVMathParameterNames.h"
#include "Math/KRVMathUtils.h"
#include "Math/KRVMatrixFunctions.h"
#include "Math/KRVRotationFunctions.h"

using namespace KRV;
using OXM::Math::MatrixF;
using OXM::Math::VectorF;

TEST(MathUtilsTest, FastExpAndAtan2) {
  EXPECT_NEAR(fastExp(0), 1.0, 0.06);
  // Dividing by e turns the bound into a relative one, so both checks allow an error of 6 percent.
  EXPECT_NEAR(fastExp(1) / M_E, 1.0, 0.06);
  struct Case {
    double y, x, expected, tolerance;
  };
  // Fields are y, x, expected, tolerance. The rows with x = 0 have tolerance 0, so the double form
  // must return 1.5707963 to within 1e-15; the true pi/2 is about 2.7e-8 larger and would fail.
  const Case cases[] = {
      {1, 0, 1.5707963, 0}, {0, 0, 0, 0}, {-1, 0, -1.5707963, 0}, {1, -1, 3 * M_PI / 4, 0.01},
      {-1, -1, -3 * M_PI / 4, 0.01}, {0.3, 2, std::atan2(0.3, 2), 0.006}, {5, 0.2, std::atan2(5, 0.2), 0.006},
      {-5, 0.2, std::atan2(-5, 0.2), 0.006}, {0.5, -3, std::atan2(0.5, -3), 0.006},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(fastAtan2(c.y, c.x), c.expected, c.tolerance + 1e-15) << c.y << "," << c.x;
    // The float overload gets 1e-6 instead of 1e-15, because neighbouring floats near 1.57 are
    // already about 1.2e-7 apart.
    EXPECT_NEAR(fastAtan2(float(c.y), float(c.x)), c.expected, c.tolerance + 1e-6) << c.y << "," << c.x;
  }
}

TEST(MathUtilsTest, SphericalAngles) {
  // Starting at -1 makes the zeros below proof that both outputs are written, even on the pole,
  // where the azimuth is geometrically undefined.
  double azimuth = -1, polar = -1;
  cartesianToSpherical(0, 0, 1, azimuth, polar);
  EXPECT_EQ(azimuth, 0);
  EXPECT_EQ(polar, 0);
  cartesianToSpherical(0, -1, 0, azimuth, polar);
  // The direction -y is reported as 3 pi/2 and not as -pi/2. The same two angles are then
  // converted back to check the round trip.
  EXPECT_NEAR(azimuth, 3 * M_PI / 2, 1e-12);
  double x, y, z;
  sphericalToCartesian(x, y, z, azimuth, polar);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, -1, 1e-12);
  EXPECT_NEAR(z, 0, 1e-12);
}

TEST(MathUtilsTest, PerpendicularAndProjection) {
  std::vector<double> out;
  // The expected vectors fit dropping one component and swapping the other two with one sign
  // changed: (0.1, 2, 3) gives (0, -3, 2), whose dot product is -6 + 6 = 0. The result is not
  // normalized, and a zero input yields the z axis.
  perpendicularVector({1, 1, 1}, out);
  EXPECT_EQ(out, (std::vector<double>{-1, 1, 0}));
  perpendicularVector({0, 0, 0}, out);
  EXPECT_EQ(out, (std::vector<double>{0, 0, 1}));
  perpendicularVector({0.1, 2, 3}, out);
  EXPECT_EQ(out, (std::vector<double>{0, -3, 2}));
  double x = 3, y = 4;
  // The line is given as a, b, c with ax + by + c = 0, and the point is changed in place. Here y =
  // 0 takes (3, 4) to (3, 0).
  projectPointOntoLine(x, y, {0, 1, 0});
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 0);
  x = 0, y = 0;
  // The normal (1, 1) is not of unit length, so the offset must be divided by its squared length:
  // -2 / 2 = -1 moves the origin by (1, 1) onto x + y = 2.
  projectPointOntoLine(x, y, {1, 1, -2});
  EXPECT_NEAR(x, 1, 1e-15);
  EXPECT_NEAR(y, 1, 1e-15);
}

TEST(MathUtilsTest, Arcball) {
  const DynamicMatrix same = arcballRotation(10, 20, 10, 20, 0, 0, 100);
  EXPECT_EQ(same, DynamicMatrix::identity(3));
  // Both outside the radius: the rotation is about the viewing axis.
  const DynamicMatrix outside = arcballRotation(200, 0, 0, 200, 0, 0, 100);
  EXPECT_NEAR(outside(2, 2), 1.0, 1e-7);
  EXPECT_NEAR(outside(0, 2), 0.0, 1e-7);
  // Dragging from +x towards +y must turn counter-clockwise, which makes the sine entry at (1, 0)
  // positive.
  EXPECT_GT(outside(1, 0), 0.5);
}

TEST(MathUtilsTest, LapackSolversAgreeWithEigen) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  Eigen::Matrix<double, 6, 6> J;
  for (int i = 0; i < 36; ++i) J.data()[i] = u(rng);
  // Adding the identity to J^T J makes every eigenvalue at least 1, so A is symmetric positive
  // definite and suits both solvers. Symmetry also makes row or column storage irrelevant.
  const Eigen::Matrix<double, 6, 6> A = J.transpose() * J + Eigen::Matrix<double, 6, 6>::Identity();
  Eigen::Matrix<double, 6, 1> b;
  for (int i = 0; i < 6; ++i) b[i] = u(rng);
  const Eigen::Matrix<double, 6, 1> expected = A.ldlt().solve(b);

  std::vector<double> x(b.data(), b.data() + 6);
  int pivots[6];
  EXPECT_EQ(solveBunchKaufman(static_cast<const double*>(A.data()), 6, x.data(), pivots), 0);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12);
  // x was overwritten with the solution, so the right-hand side has to be loaded again.
  x.assign(b.data(), b.data() + 6);
  EXPECT_EQ(solveCholesky(static_cast<const double*>(A.data()), 6, x.data()), 0);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12);

  // Not positive definite: positive info, b keeps its input on the view form.
  const double indefinite[4] = {1, 2, 2, 1};
  double rhs[2] = {1, 1};
  EXPECT_GT(solveCholesky(indefinite, 2, rhs), 0);
  EXPECT_EQ(rhs[0], 1);
  EXPECT_EQ(rhs[1], 1);
  // Bunch-Kaufman solves the indefinite one; a zero matrix is singular.
  EXPECT_EQ(solveBunchKaufman(indefinite, 2, rhs, pivots), 0);
  EXPECT_NEAR(rhs[0], 1.0 / 3, 1e-15);
  const double zero[4] = {0, 0, 0, 0};
  double rhs2[2] = {1, 2};
  EXPECT_GT(solveBunchKaufman(zero, 2, rhs2, pivots), 0);
  EXPECT_EQ(rhs2[1], 2);
}

TEST(MathUtilsTest, ComplexEigenvaluesAgreeWithEigen) {
  // Rotation-like 2x2 [[0, -1], [1, 0]] has eigenvalues +-i.
  std::complex<double> a[4] = {0, 1, -1, 0};  // column-major
  std::complex<double> w[2], v[4];
  EXPECT_EQ(complexEigenvalues(a, 2, w, v), 0);
  // The imaginary parts are sorted because the test does not depend on the order in which the
  // eigenvalues arrive.
  std::vector<double> imag = {w[0].imag(), w[1].imag()};
  std::sort(imag.begin(), imag.end());
  EXPECT_NEAR(imag[0], -1, 1e-14);
  EXPECT_NEAR(imag[1], 1, 1e-14);
  Eigen::Matrix3cd m;
  // Eigen's comma initializer fills row by row, so the loop below copies into the column-major
  // layout that the solver takes.
  m << std::complex<double>(1, 1), 2, 0, 0, 3, std::complex<double>(0, -1), 1, 0, 2;
  std::complex<double> col[9];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) col[c * 3 + r] = m(r, c);
  std::complex<double> values[3], vectors[9];
  EXPECT_EQ(complexEigenvalues(col, 3, values, vectors), 0);
  for (int k = 0; k < 3; ++k) {
    // Eigenvector k occupies three consecutive entries from k * 3. Testing m v = lambda v avoids
    // any dependence on order, scale or complex phase.
    Eigen::Vector3cd vk(vectors[k * 3], vectors[k * 3 + 1], vectors[k * 3 + 2]);
    EXPECT_LT((m * vk - values[k] * vk).norm(), 1e-12);
  }
}

TEST(MathUtilsTest, ParameterTypeNames) {
  // The extra parentheses keep the comma in the template arguments from splitting the macro
  // argument.
  EXPECT_EQ((Parameter::toString<VectorF<double, 3>>()), "[x, y, z]");
  EXPECT_EQ(Parameter::toString<Eigen::Vector3f>(), "[x, y, z]");
  EXPECT_EQ((Parameter::toString<OXM::Math::QuaternionT<double>>()), "[x, y, z, w]");
  EXPECT_EQ(Parameter::toString<Eigen::Quaternionf>(), "[x, y, z, w]");
  const ParameterWrongType<VectorF<double, 3>> e("offset", Json::Value(1));
  EXPECT_STREQ(e.what(), "Parameter \"offset\" must have type: [x, y, z]");
}
