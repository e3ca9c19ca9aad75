/*
 * Checks how a camera projects and unprojects points, and when its cached projection matrix P is
 * rebuilt. The matrix is computed on demand, and the two ways of setting a pose treat it
 * differently, which the last test fixes as behaviour that callers can rely on.
 */
#include <gtest/gtest.h>

#include "DataBases/Camera/KRVCamera.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"

using KRV::Camera;
using KRV::EuclideanTransform;
using KRV::HomgPoint3T;
using Vector3 = OXM::Math::VectorF<double, 3>;

TEST(Camera, DefaultProjectsThroughLazyP) {
  Camera camera;
  EXPECT_FALSE(camera.isValid());
  EXPECT_TRUE(camera.isPStale());
  // A point on the optical axis lands on the image centre, (320, 240). The call also builds P,
  // which is why it is no longer stale afterwards.
  const auto pixel = camera.project(HomgPoint3T<double>(0, 0, 1, 1), false);
  EXPECT_FALSE(camera.isPStale());
  EXPECT_EQ(pixel.x(), 320.0);
  EXPECT_EQ(pixel.y(), 240.0);
  EXPECT_EQ(pixel.w(), 1.0);
  // With depth 0 the point has no image, and the result is (0, 0) instead of a division by zero.
  EXPECT_EQ(camera.project(Vector3(1, 1, 0), false), (OXM::Math::VectorF<double, 2>(0.0, 0.0)));
}

TEST(Camera, UncalibratedIntrinsicsCannotBuildACamera) {
  KRV::Log::the().setListener([](const char*, int) {});
  try {
    Camera camera(KRV::IntrinsicData(), EuclideanTransform::identity());
    FAIL();
  } catch (const KRV::InternalError& e) {
    EXPECT_STREQ(e.what(), "Cannot create camera from extrinsic and intrinsic data");
  }
  KRV::Log::the().removeListener();
}

TEST(Camera, PoseCentreFrontAndUnproject) {
  KRV::IntrinsicData intrinsics(KRV::Resolution(640, 480), 1.14, 1.52, 0.5, 0.5, 0.0);
  Camera camera(intrinsics, EuclideanTransform(Vector3(1, 2, 3), {}, true));
  EXPECT_TRUE(camera.isValid());
  // The pose maps world to camera, so with no rotation the centre is the negated translation.
  EXPECT_EQ(camera.getCamPosWorld(), Vector3(-1, -2, -3));
  // Depth is z + 3 here: -2 gives 1, in front, while -4 gives -1, behind.
  EXPECT_TRUE(camera.isInFront(HomgPoint3T<double>(0, 0, -2, 1)));
  EXPECT_FALSE(camera.isInFront(HomgPoint3T<double>(0, 0, -4, 1)));

  Camera identity(intrinsics, EuclideanTransform::identity());
  const auto world = identity.unproject(KRV::HomgPoint2T<double>(320, 240, 1), 2.0, false);
  EXPECT_NEAR(world.x(), 0.0, 1e-12);
  EXPECT_NEAR(world.z(), 2.0, 1e-12);
  EXPECT_EQ(world.w(), 1.0);

  // With and without distortion agree when there is none.
  const auto a = camera.project(Vector3(0.2, -0.1, 1.0), false);
  const auto b = camera.project(Vector3(0.2, -0.1, 1.0), true);
  EXPECT_NEAR(a[0], b[0], 1e-9);
  EXPECT_NEAR(a[1], b[1], 1e-9);
}

TEST(Camera, SetPoseKeepsTheOldProjectionUntilRecomputed) {
  KRV::IntrinsicData intrinsics(KRV::Resolution(640, 480), 1.14, 1.52, 0.5, 0.5, 0.0);
  Camera camera(intrinsics, EuclideanTransform::identity());
  const EuclideanTransform moved(Vector3(1, 0, 0), {}, true);
  camera.setPose(moved);
  // No projection ran before setPose, so this P dates from the constructor and still uses the
  // identity pose.
  EXPECT_EQ(camera.project(HomgPoint3T<double>(0, 0, 1, 1), false).x(), 320.0);
  camera.setExtrinsicData(moved);
  // setExtrinsicData does refresh P. The point now sits at x = 1 and depth 1, which shifts it by
  // the focal length of 1.14 * 640 = 729.6 pixels.
  EXPECT_DOUBLE_EQ(camera.project(HomgPoint3T<double>(0, 0, 1, 1), false).x(), 320.0 + 729.6);
}
