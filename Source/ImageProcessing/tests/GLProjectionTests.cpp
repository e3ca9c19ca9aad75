#include <gtest/gtest.h>

#include "ImageProcessing/KRVGLProjection.h"

using namespace KRV;

namespace {

Camera cameraAt(double tz) {
  IntrinsicData::Matrix3 K(500.0, 0.0, 320.0, 0.0, 500.0, 240.0, 0.0, 0.0, 1.0);
  IntrinsicData intrinsics(Resolution(640, 480), K);
  EuclideanTransform pose(OXM::Math::VectorF<double, 3>(0.0, 0.0, tz), OXM::Math::QuaternionT<double>(1, 0, 0, 0), true);
  return Camera(intrinsics, pose);
}

}  // namespace

TEST(GLProjection, NearFarPlanesEncloseTheBoxWithAMargin) {
  struct Case {
    double tz;
    float minimumNear;
    float nearPlane, farPlane;
  };
  const Case cases[] = {
      {10.0, 0.001f, 8.4375f, 11.6875f},  // box in front: depths 9 and 11
      {-10.0, 0.5f, 0.5f, 0.53125f},      // box behind the camera
      {1.5, 0.25f, 0.46875f, 2.65625f},   // near corner at 0.5
      {0.0, 0.1f, 0.1f, 1.0625f},         // camera inside the box
  };
  const std::array<float, 6> box{-1, -1, -1, 1, 1, 1};
  for (const Case& c : cases) {
    NearFarPlanes planes = computeNearFarPlanes(cameraAt(c.tz), box, c.minimumNear);
    EXPECT_FLOAT_EQ(planes.nearPlane, c.nearPlane) << "tz " << c.tz;
    EXPECT_FLOAT_EQ(planes.farPlane, c.farPlane) << "tz " << c.tz;
  }
}

TEST(GLProjection, ProjectionMatrixFromIntrinsics) {
  std::array<float, 16> m = makeGLProjectionMatrix(cameraAt(0).getIntrinsicData(), NearFarPlanes(1.0f, 100.0f));
  auto at = [&](int row, int column) { return m[column * 4 + row]; };
  EXPECT_FLOAT_EQ(at(0, 0), 1.5625f);
  EXPECT_NEAR(at(1, 1), 2.0833333f, 1e-5);
  EXPECT_NEAR(at(2, 3), -200.0f / 99.0f, 1e-5);
  EXPECT_NEAR(at(2, 2), -101.0f / 99.0f, 1e-5);
  EXPECT_FLOAT_EQ(at(3, 2), -1.0f);
  EXPECT_FLOAT_EQ(at(0, 2), 0.0f);  // centred principal point
  EXPECT_FLOAT_EQ(at(1, 2), 0.0f);
  EXPECT_FLOAT_EQ(at(3, 3), 0.0f);
}

TEST(GLProjection, OffCentrePrincipalPointMapsImageCornersToTheViewport) {
  // A camera-space point that projects to pixel (u, v) lands at NDC x = 2u/W − 1
  // and y = 1 − 2v/H: image row 0 is the top of the viewport.
  IntrinsicData::Matrix3 K(600.0, 0.0, 300.0, 0.0, 550.0, 200.0, 0.0, 0.0, 1.0);
  IntrinsicData intrinsics(Resolution(640, 480), K);
  std::array<float, 16> m = makeGLProjectionMatrix(intrinsics, NearFarPlanes(0.1f, 10.0f));
  for (auto [u, v] : {std::pair{0.0, 0.0}, {640.0, 480.0}, {300.0, 200.0}, {100.0, 400.0}}) {
    const double z = 2.0;
    const double x = (u - 300.0) / 600.0 * z, y = (v - 200.0) / 550.0 * z;
    // OpenGL's camera looks along −z with y up.
    const double p[4] = {x, -y, -z, 1.0};
    double clip[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) clip[r] += m[c * 4 + r] * p[c];
    EXPECT_NEAR(clip[0] / clip[3], 2 * u / 640 - 1, 1e-5);
    EXPECT_NEAR(clip[1] / clip[3], 1 - 2 * v / 480, 1e-5);
  }
}
