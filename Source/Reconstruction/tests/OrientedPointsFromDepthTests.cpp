/*
 * Checks how a depth image and a normal image of equal size become oriented world points. Small 8
 * x 6 images are filled by hand, turned into points in one batch, and compared with pinhole
 * arithmetic and with the single-pixel functions. The last test uses a rotated camera to show that
 * points and normals end up in the same frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Base/KRVException.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Reconstruction/KRVOrientedPointsFromDepth.h"
#include "Math/KRVRotationFunctions.h"

using namespace KRV;
using OXM::Math::MatrixF;
using OXM::Math::VectorF;

namespace {

// Pixel (x, y) at depth z lies at ((x - 4) z / 50, (y - 3) z / 50, z) in the camera.
constexpr double kDepthF = 50, kDepthCx = 4, kDepthCy = 3;

ImageZBuffer depthImage(unsigned width, unsigned height, const EuclideanTransform& pose) {
  ImageZBuffer z(LINEAR_DEPTH);
  z.allocate(width, height);
  const IntrinsicData K(Resolution(width, height), MatrixF<double, 3, 3>(kDepthF, 0, kDepthCx, 0, kDepthF, kDepthCy, 0, 0, 1));
  z.setCamera(Camera(K, pose));
  return z;
}

Image3Df normals(unsigned width, unsigned height) {
  Image3Df n;
  n.allocate(width, height);
  return n;
}

}  // namespace

TEST(OrientedPointsFromDepthTest, SizeMismatch) {
  const auto pose = EuclideanTransform::identity();
  // The first pair differs from 8 x 6 only in height, the second only in width, so each dimension
  // is checked alone.
  for (auto [w, h] : {std::pair{8u, 7u}, std::pair{9u, 6u}}) {
    try {
      computeOrientedPoints(depthImage(w, h, pose), normals(8, 6));
      ADD_FAILURE() << "no exception";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), "normalImage and zBuffer have different sizes.");
    }
  }
}

TEST(OrientedPointsFromDepthTest, PointsNormalsAndOrder) {
  ImageZBuffer z = depthImage(8, 6, EuclideanTransform::identity());
  Image3Df n = normals(8, 6);
  EXPECT_TRUE(computeOrientedPoints(z, n).empty());
  // Pixels are stored row by row, index = width * y + x; here 8 * 1 + 2 = 10. The pixels are
  // filled out of row order, so the result order has to come from the scan.
  z.getPixels()[8 * 1 + 2].value = 2.0f;  // (2, 1)
  n.getPixels()[8 * 1 + 2] = Pixel3Df{0, 0, 2, 0};
  z.getPixels()[8 * 0 + 5].value = 4.0f;  // (5, 0)
  n.getPixels()[8 * 0 + 5] = Pixel3Df{1, 0, 0, 0};
  z.getPixels()[8 * 2 + 1].value = 3.0f;  // (1, 2)
  n.getPixels()[8 * 2 + 1] = Pixel3Df{0, 0, -3, 0};
  z.getPixels()[8 * 3 + 3].value = 1.0f;  // (3, 3): no normal
  const std::vector<OrientedPoint3D> points = computeOrientedPoints(z, n);
  ASSERT_EQ(points.size(), 3u);
  // Row 0 first.
  EXPECT_NEAR(points[0].point()[0], (5 - kDepthCx) * 4 / kDepthF, 1e-12);
  // Expected normals have unit length and face the camera. At this pixel the point is (0.08,
  // -0.24, 4), so (1, 0, 0) looks away from the camera and is flipped.
  EXPECT_EQ(points[0].normal(), (VectorF<double, 3>(-1, -0.0, -0.0)));
  EXPECT_NEAR(points[1].point()[0], (2 - kDepthCx) * 2 / kDepthF, 1e-12);
  EXPECT_NEAR(points[1].point()[1], (1 - kDepthCy) * 2 / kDepthF, 1e-12);
  EXPECT_NEAR(points[1].point()[2], 2, 1e-12);
  EXPECT_EQ(points[1].normal(), (VectorF<double, 3>(-0.0, -0.0, -1)));
  // The input (0, 0, -3) already faces the camera, so it is only scaled to length 1 and keeps its
  // sign.
  EXPECT_EQ(points[2].normal(), (VectorF<double, 3>(0, 0, -1)));
  double p[3] = {7, 7, 7};
  EXPECT_FALSE(getDepthPoint(z, 0, 0, p));
  // A pixel without depth fails but still overwrites the output with 0, whereas a failing
  // getOrientedNormal below leaves its output as it was.
  EXPECT_EQ(p[0], 0);
  EXPECT_TRUE(getDepthPoint(z, 1, 2, p));
  EXPECT_NEAR(p[2], 2, 1e-12);
  double out[3] = {9, 9, 9};
  EXPECT_FALSE(getOrientedNormal(n, EuclideanTransform::identity(), 0, 0, out));
  EXPECT_EQ(out[0], 9);
}

TEST(OrientedPointsFromDepthTest, NormalsShareTheFrameOfThePoints) {
  // A camera rotated about a non-symmetric axis: a surface element seen by
  // the camera keeps its normal perpendicular to nearby points in the world.
  const EuclideanTransform pose(VectorF<double, 3>(0.1, -0.2, 0.3), rotationVectorToQuaternion({0.3, -0.4, 0.2}), true);
  ImageZBuffer z = depthImage(8, 6, pose);
  Image3Df n = normals(8, 6);
  for (unsigned i = 0; i < 48; ++i) {
    z.getPixels()[i].value = 2.0f;  // the plane z = 2 in the camera
    n.getPixels()[i] = Pixel3Df{0, 0, 1, 0};
  }
  const std::vector<OrientedPoint3D> points = computeOrientedPoints(z, n);
  ASSERT_EQ(points.size(), 48u);
  // Pixels 0 and 47 are (0, 0) and (7, 5). At depth 2 their difference in the camera is (0.28,
  // 0.2, 0), perpendicular to the normal. It stays so in the world only if points and normals are
  // turned by the same rotation; mixing it with its transpose would break this.
  const VectorF<double, 3> along = points[47].point() - points[0].point();
  EXPECT_NEAR(along.dot(points[0].normal()), 0.0, 1e-12);
  // The normal points from the surface towards the camera centre.
  const VectorF<double, 3> toCamera = pose.getInverseTranslation() - points[0].point();
  EXPECT_GT(toCamera.dot(points[0].normal()), 0);
  double single[3];
  EXPECT_TRUE(getOrientedNormal(n, pose, 0, 0, single));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(single[k], points[0].normal()[std::size_t(k)], 1e-15);
}
