/*
 * Checks conversions between rotation matrices, quaternions and rotation vectors, along with
 * homogeneous matrices, orthonormalisation, averaging and text input and output. A rotation vector
 * points along the axis and its length is the angle in radians. Eigen supplies reference results
 * for random rotations, and fixed cases cover the identity, half turns and angles near zero or pi.
 * Since a quaternion and its negative describe the same rotation, results are mostly compared as
 * matrices and not by components.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <sstream>

#include "Math/KRVRotationFunctions.h"
#include "Math/OXMMathIO.h"

using namespace KRV;
using OXM::Math::MatrixF;
using OXM::Math::QuaternionT;
using OXM::Math::VectorF;
using M3 = MatrixF<double, 3, 3>;
using V3 = VectorF<double, 3>;

namespace {
Eigen::Matrix3d toEigen(const M3& m) {
  Eigen::Matrix3d e;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) e(r, c) = m(r, c);
  return e;
}
void expectNear(const M3& a, const M3& b, double tol) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}
// The axis is normalised first, so the length of the result equals the drawn angle, from 0.01 up
// to maxAngle.
V3 randomRotationVector(std::mt19937& rng, double maxAngle) {
  std::uniform_real_distribution<double> u(-1, 1);
  V3 axis(u(rng), u(rng), u(rng));
  axis = axis.normalized();
  std::uniform_real_distribution<double> a(0.01, maxAngle);
  return axis * a(rng);
}
}  // namespace

TEST(RotationFunctionsTest, MatrixStorageIsRowMajor) {
  M3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_EQ(m(0, 2), 3);
  EXPECT_EQ(m(2, 0), 7);
  EXPECT_EQ(m[5], 6);
  double col[9];
  m.toColumnMajor(col);
  // Column-major order puts element (1, 0), which is 4, second; row-major order would put 2 there.
  EXPECT_EQ(col[1], 4);
  EXPECT_EQ(M3::fromColumnMajor(col), m);
  EXPECT_EQ((m * V3(1, 0, 0)), V3(1, 4, 7));
}

TEST(RotationFunctionsTest, IdentityAndHalfTurn) {
  const QuaternionT<double> q = rotationMatrixToQuaternion(M3::identity());
  EXPECT_EQ(q, QuaternionT<double>(1, 0, 0, 0));
  // Non-zero start values prove that the identity case writes its zero result.
  V3 r(5, 5, 5);
  EXPECT_TRUE(rotationMatrixToRotationVector(M3::identity(), r));
  EXPECT_EQ(r, V3(0, 0, 0));
  EXPECT_EQ(rotationMatrixFromRotationVector(V3()), M3::identity());
  // diag(1, -1, -1): trace -1, largest-diagonal branch with i = 0.
  EXPECT_EQ(rotationMatrixToQuaternion(M3(1, 0, 0, 0, -1, 0, 0, 0, -1)), QuaternionT<double>(0, 1, 0, 0));
}

TEST(RotationFunctionsTest, RodriguesThresholdIsSinglePrecision1e15) {
  // The constants are the float values of 1e-15 and 1e-6 widened to double, so they differ
  // slightly from the double literals.
  EXPECT_EQ(kRotationEpsilon15, 1.0000000036274937e-15);
  EXPECT_EQ(kRotationEpsilon6, 9.999999974752427e-7);
  // A length equal to the threshold still counts as no rotation, so the comparison includes
  // equality.
  EXPECT_EQ(rotationMatrixFromRotationVector(V3(0, 0, kRotationEpsilon15)), M3::identity());
  const M3 longer = rotationMatrixFromRotationVector(V3(0, 0, 1e-13));
  EXPECT_NE(longer, M3::identity());
  EXPECT_NEAR(longer(1, 0), 1e-13, 1e-20);
}

TEST(RotationFunctionsTest, ConversionsAgreeWithEigen) {
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    // Staying below pi keeps r the shortest vector for its rotation, which the component check
    // further down relies on.
    const V3 r = randomRotationVector(rng, 3.1);
    const M3 R = rotationMatrixFromRotationVector(r);
    const Eigen::Matrix3d expected = Eigen::AngleAxisd(r.norm(), Eigen::Vector3d(r[0], r[1], r[2]) / r.norm()).matrix();
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) ASSERT_NEAR(R(a, b), expected(a, b), 1e-13);
    const QuaternionT<double> q = rotationMatrixToQuaternion(R);
    const Eigen::Quaterniond eq(expected);
    // The absolute value accepts either sign, as q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(q.w * eq.w() + q.x * eq.x() + q.y * eq.y() + q.z * eq.z()), 1.0, 1e-12);
    expectNear(quaternionToRotationMatrix(q), R, 1e-13);
    // Without a sign flip the vector may be the same rotation with an angle
    // above pi; it always reproduces the matrix.
    V3 back;
    rotationMatrixToRotationVector(R, back);
    expectNear(rotationMatrixFromRotationVector(back), R, 1e-12);
    // With w above 0 the recovered angle is below pi, so the vector itself must come back and not
    // just its matrix.
    if (q.w > 0)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], r[k], 1e-9);
    const QuaternionT<double> fromVector = rotationVectorToQuaternion(r);
    expectNear(quaternionToRotationMatrix(fromVector), R, 1e-13);
  }
}

TEST(RotationFunctionsTest, NegativeWGivesAngleAbovePi) {
  // About -z by 3 rad: the largest-diagonal branch picks z > 0, so w < 0 and
  // the vector points along +z with angle 2 pi - 3.
  const M3 R = rotationMatrixFromRotationVector(V3(0, 0, -3.0));
  EXPECT_LT(rotationMatrixToQuaternion(R).w, 0);
  V3 out;
  rotationMatrixToRotationVector(R, out);
  expectNear(rotationMatrixFromRotationVector(out), R, 1e-12);
  // Traced: the quaternion with positive w would be (0.0707, 0, 0, -0.9975); the branch yields its
  // negative, and 2 * acos(-0.0707) is about 3.283, which is 2 pi - 3.
  EXPECT_NEAR(out[2], 2 * M_PI - 3.0, 1e-12);
  EXPECT_GT(out.norm(), M_PI);
  // A w rounded to 1 after normalisation never yields NaN.
  rotationMatrixToRotationVector(rotationMatrixFromRotationVector(V3(1e-9, 0, 0)), out);
  EXPECT_FALSE(std::isnan(out[0]));
}

TEST(RotationFunctionsTest, HomogeneousMatrices) {
  const M3 R = rotationMatrixFromRotationVector(V3(0.1, 0.2, 0.3));
  const V3 t(1, 2, 3);
  const MatrixF<double, 4, 4> H = makeHomogeneousMatrix(R, t);
  // The translation fills the last column and the bottom row is 0 0 0 1.
  EXPECT_EQ(H(0, 3), 1);
  EXPECT_EQ(H(2, 3), 3);
  EXPECT_EQ(H(3, 3), 1);
  EXPECT_EQ(H(3, 0), 0);
  M3 R2;
  V3 t2;
  // Outputs come first and the input last. Equality is exact because splitting only copies
  // elements.
  splitHomogeneousMatrix(R2, t2, H);
  EXPECT_EQ(R2, R);
  EXPECT_EQ(t2, t);
}

TEST(RotationFunctionsTest, Orthonormalize) {
  const M3 R = rotationMatrixFromRotationVector(V3(0.3, -0.2, 0.5));
  M3 scaled = R * 2.0;
  double mean = 0;
  orthonormalizeRotation(scaled, &mean);
  expectNear(scaled, R, 1e-12);
  // Doubling a rotation makes its three singular values 2, and their mean is returned through the
  // pointer. The later calls pass null to skip it.
  EXPECT_NEAR(mean, 2.0, 1e-12);
  M3 reflection(1, 0, 0, 0, 1, 0, 0, 0, -1);
  orthonormalizeRotation(reflection, nullptr);
  // A reflection stays a reflection: the result is orthogonal but is not forced to determinant +1.
  EXPECT_NEAR(reflection.determinant(), -1.0, 1e-12);
  // A perturbed rotation comes back orthogonal, as Eigen's SVD says.
  M3 noisy = R;
  noisy(0, 1) += 0.01;
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(toEigen(noisy), Eigen::ComputeFullU | Eigen::ComputeFullV);
  // U * V^T drops the singular values and is the orthogonal matrix closest to the noisy one.
  const Eigen::Matrix3d polar = svd.matrixU() * svd.matrixV().transpose();
  orthonormalizeRotation(noisy, nullptr);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) EXPECT_NEAR(noisy(a, b), polar(a, b), 1e-12);
}

TEST(RotationFunctionsTest, AverageRotations) {
  // Starts away from the identity, so the empty list must set the result actively.
  M3 result = M3() * 5.0;
  averageRotations({}, result);
  EXPECT_EQ(result, M3::identity());
  const M3 a = rotationMatrixFromRotationVector(V3(0, 0, 0.2));
  averageRotations({a}, result);
  // A single rotation comes back unchanged to the last bit.
  EXPECT_EQ(result, a);
  const M3 b = rotationMatrixFromRotationVector(V3(0, 0, 1.0));
  averageRotations({a, b}, result);
  // About a common axis the mean angle is expected: (0.2 + 1.0) / 2 = 0.6.
  expectNear(result, rotationMatrixFromRotationVector(V3(0, 0, 0.6)), 1e-12);
}

TEST(RotationFunctionsTest, TextForms) {
  std::ostringstream out;
  out << M3(1, 2, 3, 4, 5, 6, 7, 8, 9);
  // Two blanks follow each number and semicolons part the rows; the reader below has to accept
  // exactly this form.
  EXPECT_EQ(out.str(), "[1  2  3  ; 4  5  6  ; 7  8  9  ]");
  std::istringstream in(out.str());
  M3 m;
  in >> m;
  EXPECT_TRUE(bool(in));
  EXPECT_EQ(m, M3(1, 2, 3, 4, 5, 6, 7, 8, 9));
  // Brackets are optional for the reader, even when nested or doubled.
  for (const char* text : {"[1 2 3]", "[1 2 3 ]", "1 2 3", "[ 1 [2 3]] "}) {
    std::istringstream vin(text);
    V3 v;
    vin >> v;
    EXPECT_TRUE(bool(vin)) << text;
    EXPECT_EQ(v, V3(1, 2, 3)) << text;
  }
  std::istringstream bad("[1 x 3]");
  V3 v;
  bad >> v;
  // A letter in place of a number must set the stream's fail state.
  EXPECT_FALSE(bool(bad));
}
