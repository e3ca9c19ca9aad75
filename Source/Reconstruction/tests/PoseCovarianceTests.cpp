/*
 * Checks the pose Jacobian, the pose covariance built from it, and the back-projection of pixels
 * to points and rays. The Jacobian is compared with hand-derived numbers and with finite
 * differences of a local residual, and then serves to rebuild the expected covariance
 * independently. Pose parameters are ordered translation first, then rotation vector, and the pose
 * maps world points into the camera.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DataBases/Camera/KRVCamera.h"
#include "Reconstruction/KRVPoseCovariance.h"
#include "Math/KRVRotationFunctions.h"

using namespace KRV;
using OXM::Math::MatrixF;
using OXM::Math::VectorF;

namespace {

// Supplies the four getters through which the covariance code reads a correspondence. By default
// the image covariance is the identity and the model covariance is zero, meaning an exact model
// point.
struct CovarianceCorrespondence {
  HomgPoint2T<double> image;
  HomgPoint3T<double> model;
  MatrixF<double, 2, 2> cov2 = MatrixF<double, 2, 2>::identity();
  MatrixF<double, 3, 3> cov3;
  const HomgPoint2T<double>& get2DPoint() const { return image; }
  const HomgPoint3T<double>& get3DPoint() const { return model; }
  const MatrixF<double, 2, 2>& getCovariance2D() const { return cov2; }
  const MatrixF<double, 3, 3>& getCovariance3D() const { return cov3; }
};

Camera camera(double f, double c, const EuclideanTransform& pose) {
  const IntrinsicData K(Resolution(640, 480), MatrixF<double, 3, 3>(f, 0, c, 0, f, c, 0, 0, 1));
  return Camera(K, pose);
}

/// e = P (R(r) X + t) for the pose parameters (t, r).
std::vector<double> residual(const double* params, double fx, double fy, double du, double dv, const double* X) {
  const auto R = rotationMatrixFromRotationVector({params[3], params[4], params[5]});
  const VectorF<double, 3> Xc = R * VectorF<double, 3>(X[0], X[1], X[2]) + VectorF<double, 3>(params[0], params[1], params[2]);
  // The residual is multiplied by depth instead of dividing by it, and du, dv are measured from
  // the principal point, so cx and cy do not appear. It is zero when du = fx * x / z.
  return {du * Xc[2] - fx * Xc[0], dv * Xc[2] - fy * Xc[1]};
}

}  // namespace

TEST(PoseCovarianceTest, JacobianAtTheIdentity) {
  const Camera cam = camera(100, 0, EuclideanTransform::identity());
  const std::vector<CovarianceCorrespondence> c = {{HomgPoint2T<double>(0, 0), HomgPoint3T<double>(0, 0, 5)}};
  DynamicMatrix J;
  EXPECT_TRUE(computePoseJacobian(cam, c, J));
  ASSERT_EQ(J.rows, 2);
  // Two rows of six, for tx, ty, tz, rx, ry, rz. With f = 100 and the point (0, 0, 5), moving
  // along x gives -100. A small turn w about y shifts x by 5w, giving -500, while a turn about x
  // shifts y by -5w, giving +500.
  const double expected[12] = {-100, 0, 0, 0, -500, 0, 0, -100, 0, 500, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(J.elements[i], expected[i], 1e-12) << i;
  DynamicMatrix empty;
  EXPECT_TRUE(computePoseJacobian(cam, std::vector<CovarianceCorrespondence>{}, empty));
  EXPECT_EQ(empty.rows, 0);
}

TEST(PoseCovarianceTest, JacobianAgreesWithFiniteDifferences) {
  // A nonzero rotation matters here: at zero, the derivative by the rotation vector equals that of
  // a small extra turn, so the two could not be told apart.
  const VectorF<double, 3> r(0.3, -0.5, 0.2);
  const EuclideanTransform pose(VectorF<double, 3>(0.1, -0.2, 3), rotationVectorToQuaternion(r), true);
  const IntrinsicData K(Resolution(640, 480), MatrixF<double, 3, 3>(500, 0, 320, 0, 510, 240, 0, 0, 1));
  const double X[3] = {0.3, -0.1, 0.4};
  const double du = 12.5, dv = -7;
  DynamicMatrix J;
  EXPECT_TRUE(computePointPoseJacobian(&du, &dv, K, pose, X, J));
  const double params[6] = {0.1, -0.2, 3, r[0], r[1], r[2]};
  for (int k = 0; k < 6; ++k) {
    double plus[6], minus[6];
    std::copy(params, params + 6, plus);
    std::copy(params, params + 6, minus);
    plus[k] += 1e-6;
    minus[k] -= 1e-6;
    // Central difference: the parameter is moved 1e-6 both ways, hence the division by 2e-6 below.
    const auto ep = residual(plus, 500, 510, du, dv, X), em = residual(minus, 500, 510, du, dv, X);
    for (int row = 0; row < 2; ++row) EXPECT_NEAR(J(row, k), (ep[row] - em[row]) / 2e-6, 1e-4) << row << "," << k;
  }
}

TEST(PoseCovarianceTest, Covariance) {
  const EuclideanTransform pose(VectorF<double, 3>(0, 0, 4), rotationVectorToQuaternion({0.1, 0.2, -0.1}), true);
  const Camera cam = camera(400, 320, pose);
  std::vector<CovarianceCorrespondence> c;
  // Eight spread-out points give sixteen residual rows for six unknowns, enough for the normal
  // matrix to be invertible.
  for (int i = 0; i < 8; ++i) {
    const HomgPoint3T<double> X(std::cos(i) * 0.5, std::sin(i * 1.3) * 0.5, 0.1 * i);
    c.push_back({HomgPoint2T<double>(300 + 10 * i, 200 + 5 * i), X});
  }
  MatrixF<double, 6, 6> cov;
  EXPECT_TRUE(computePoseCovariance(cam, c, cov));
  // With unit image covariance and exact model points, W_i = I / z_i^2.
  DynamicMatrix J;
  computePoseJacobian(cam, c, J);
  DynamicMatrix W(16, 16);
  const auto R = pose.getRotationMatrix();
  for (int i = 0; i < 8; ++i) {
    const auto& X = c[i].model;
    // Depth of the point in the camera: third row of R times X, plus the z translation of 4. The
    // residual carries a factor z, so unit pixel variance becomes z^2 and the weight 1 / z^2; a
    // depth of 4 gives 1 / 16.
    const double z = R(2, 0) * X.x() + R(2, 1) * X.y() + R(2, 2) * X.z() + 4;
    W(2 * i, 2 * i) = W(2 * i + 1, 2 * i + 1) = 1 / (z * z);
  }
  MatrixF<double, 6, 6> expected;
  ASSERT_TRUE(MatrixFunctions::inv(((transpose(J) * W) * J).toFixed<6, 6>(), expected));
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(cov[i], expected[i], 1e-9 * (1 + std::fabs(expected[i])));

  // Zero image covariance together with exact model points leaves a singular 2 x 2 matrix for each
  // residual. The call must fail and leave the earlier covariance unchanged.
  for (auto& k : c) k.cov2 = MatrixF<double, 2, 2>();
  const MatrixF<double, 6, 6> before = cov;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(computePoseCovariance(cam, c, cov));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not invert Ri...\n");
  EXPECT_EQ(cov, before);
  testing::internal::CaptureStdout();
  // Without correspondences no residual matrix is inverted, so the failure comes later, at the 6 x
  // 6 normal matrix, with a different message.
  EXPECT_FALSE(computePoseCovariance(cam, std::vector<CovarianceCorrespondence>{}, cov));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MatrixFunctions::inv: Matrix not invertible!\n");
}

TEST(PoseCovarianceTest, Rays) {
  const double t[3] = {0, 0, 0};
  double out[3];
  // With identity matrices, pixel (2, 3) gives the ray (2, 3, 1), and depth 4 scales it to (8, 12,
  // 4).
  backprojectPixelAtDepth(MatrixF<double, 3, 3>::identity(), MatrixF<double, 3, 3>::identity(), t,
                          HomgPoint2T<double>(2, 3), out, 4);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[1], 12);
  EXPECT_EQ(out[2], 4);
  const Camera cam = camera(1, 0, EuclideanTransform::identity());
  // A point with w = 0 is a pure direction: (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0)
  // without a division by w.
  const std::vector<double> ray = computeViewingRay(cam, HomgPoint2T<double>(3, 4, 0));
  EXPECT_NEAR(ray[0], 0.6, 1e-15);
  EXPECT_NEAR(ray[1], 0.8, 1e-15);
  EXPECT_EQ(ray[2], 0);
  // A rotated camera: the ray of the principal point is the optical axis in the world.
  const EuclideanTransform pose(VectorF<double, 3>(), rotationVectorToQuaternion({0, M_PI / 2, 0}), true);
  const Camera rotated = camera(100, 50, pose);
  const std::vector<double> axis = computeViewingRay(rotated, HomgPoint2T<double>(50, 50, 1));
  // The transpose takes camera directions back to the world. For this quarter turn about y the
  // axis is the third row of R, (-1, 0, 0).
  const auto back = pose.getRotationMatrix().transpose() * VectorF<double, 3>(0, 0, 1);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(axis[k], back[k], 1e-12);
}
