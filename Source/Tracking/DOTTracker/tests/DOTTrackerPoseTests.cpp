/*
 * Checks DOTTracker::computePose, which turns a matched window into a camera pose, without running
 * a search. PoseFixture supplies a learned template with its camera and a candidate that points to
 * it; a test chooses the pose mode, places the window with centreWindowAt and compares the result
 * with the template's pose. Rotations are compared by angle or by their effect on a ray, camera
 * positions through the inverse translation. In the depth tests the camera's distance must follow
 * scale and focal length.
 */
#include <gtest/gtest.h>

#include "DOTTracker/KRVDOTTracker.h"
#include "TestSupport/KRVTestExceptionText.h"

namespace KRV {
namespace {

using Vector3 = OXM::Math::VectorF<double, 3>;
using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;

// The candidate points to the entry member of the same object, so a copied fixture would still
// refer to the entry of the original.
struct PoseFixture {
  PoseFixture() {
    // An even size, so that half of it is exact.
    const IntrinsicData templateIntrinsics(Resolution(164, 164), 1.1, 1.1, 0.5, 0.5, 0.0);
    templatePose = EuclideanTransform(Vector3(0.02, -0.01, 0.6), OXM::Math::QuaternionT<double>(0.95, 0.1, -0.2, 0.05).normalized(), true);
    dotTemplate = std::make_shared<DOTemplate>(22, 22, 7, 8);
    dotTemplate->setCamera(Camera(templateIntrinsics, templatePose));
    dotTemplate->setBoundingBoxCenter(82.0f, 82.0f);
    entry.dotTemplate = dotTemplate;
    candidate.templateEntry = &entry;
    candidate.scale = 1.0f;
  }
  // The window whose centre is pixel (u, v) at the candidate's scale.
  void centreWindowAt(double u, double v) {
    // Half a template is 22 * 7 / 2 = 77 pixels at its own level, 77 / scale in the image. At
    // scale 0.5 a centre of 320 gives 320 - 154 = 166. The cast drops fractions: at 0.75, 320 -
    // 102.67 becomes 217, so the centre is off by less than a pixel.
    candidate.x = static_cast<int>(u - 77.0 / candidate.scale);
    candidate.y = static_cast<int>(v - 77.0 / candidate.scale);
  }
  EuclideanTransform templatePose;
  std::shared_ptr<DOTemplate> dotTemplate;
  DOTTemplateEntry entry;
  DotCandidate candidate;
  IntrinsicData image{Resolution(164, 164), 1.1, 1.1, 0.5, 0.5, 0.0};
};

Vector3 unitRay(const IntrinsicData& intrinsics, double u, double v) {
  // The inverse of K turns the pixel into a viewing direction. At length 1, two rays can be
  // compared by their difference whatever the depth.
  const Vector3 ray = intrinsics.getInverseK() * Vector3(u, v, 1.0);
  return ray * (1.0 / ray.norm());
}

double rotationDifference(const EuclideanTransform& a, const EuclideanTransform& b) {
  const Matrix3 d = a.getRotationMatrix() * b.getRotationMatrix().transpose();
  // The trace of a rotation by t is 1 + 2 cos t, so equal rotations give (3 - 1) / 2 = 1 and angle
  // 0. The clamp is needed because rounding can push the value just past 1, where acos returns
  // NaN.
  return std::acos(std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0));
}

TEST(DOTTrackerPose, ModesAndTheirNames) {
  const DOTTracker::DOTTrackerParameters p;
  EXPECT_EQ(p.poseMode.getId(), 2);
  EXPECT_EQ(p.poseMode.getName(0), "HOMOGRAPHY");
  EXPECT_EQ(p.poseMode.getName(1), "ROT_AXISANGLE");
  EXPECT_EQ(p.poseMode.getName(3), "PROPAGATE");
  EXPECT_EQ(p.poseMode.getDescription(3), "Only propagates the pose of the reference template.");
  EXPECT_EQ(p.poseMode.getDescription(2),
            "Computes rotation with Euler / Givens rotations. Assumes that the pose change is induced by a rotation "
            "around the optical center.");
  EXPECT_EQ(p.rotation, 0);
  EXPECT_EQ(p.gradientThreshold, 14);
  EXPECT_EQ(p.scaleLevels, 4);
  EXPECT_FLOAT_EQ(p.threshold, 0.8f);
  EXPECT_FALSE(p.singleThreaded);
}

TEST(DOTTrackerPose, PropagateAndWindowsOnTheTemplateRayKeepThePose) {
  PoseFixture f;
  DOTTracker::DOTTrackerParameters p;
  // Far from the template's own centre, so only a mode that ignores the window's position can keep
  // the pose.
  f.centreWindowAt(150, 40);
  p.poseMode.set(3);
  const EuclideanTransform propagated = DOTTracker::computePose(f.candidate, f.image, p);
  EXPECT_TRUE(propagated.isValid());
  EXPECT_LT(rotationDifference(propagated, f.templatePose), 1e-9);
  EXPECT_NEAR((propagated.getTranslation() - f.templatePose.getTranslation()).norm(), 0.0, 1e-12);
  // Now the window and the template centre share one ray, as both cameras have the same
  // intrinsics, and the rotation modes have nothing to turn.
  f.centreWindowAt(82, 82);
  for (int mode : {1, 2}) {
    p.poseMode.set(mode);
    const EuclideanTransform kept = DOTTracker::computePose(f.candidate, f.image, p);
    EXPECT_LT(rotationDifference(kept, f.templatePose), 1e-9) << mode;
    EXPECT_NEAR((kept.getTranslation() - f.templatePose.getTranslation()).norm(), 0.0, 1e-9) << mode;
  }
}

TEST(DOTTrackerPose, EulerMapsTheTemplateRayOntoTheWindowRay) {
  PoseFixture f;
  DOTTracker::DOTTrackerParameters p;
  f.centreWindowAt(140, 30);
  const Vector3 a = unitRay(f.dotTemplate->getCamera().getIntrinsicData(), 82, 82);
  // The window starts at 140 - 77 = 63 and 30 - 77 = -47; adding 77 gives its centre again, since
  // the scale is 1.
  const Vector3 c = unitRay(f.image, f.candidate.x + 77, f.candidate.y + 77);
  for (int mode : {2, 1}) {
    p.poseMode.set(mode);
    const EuclideanTransform pose = DOTTracker::computePose(f.candidate, f.image, p);
    // Multiplying by the transposed template rotation leaves only the turn that computePose added,
    // in camera coordinates.
    const Matrix3 turn = pose.getRotationMatrix() * f.templatePose.getRotationMatrix().transpose();
    const double error = (turn * a - c).norm();
    // Mode 2 must map the ray exactly. Mode 1 comes only near it, and its lower bound shows that
    // the two modes really differ.
    if (mode == 2)
      EXPECT_LT(error, 1e-9);
    else
      EXPECT_TRUE(error > 1e-6 && error < 0.05) << error;
    // The camera centre stays where it was: a rotation about it.
    EXPECT_NEAR((pose.getInverseTranslation() - f.templatePose.getInverseTranslation()).norm(), 0.0, 1e-9);
  }
}

TEST(DOTTrackerPose, DepthCorrectionAndScale) {
  PoseFixture f;
  DOTTracker::DOTTrackerParameters p;
  p.poseMode.set(3);
  f.dotTemplate->setDepth(0.5f);
  const Vector3 ray = f.dotTemplate->getCamera().getIntrinsicData().getInverseK() * Vector3(82, 82, 1);
  // The point at depth 0.5 on the template's ray, taken back into object coordinates by the
  // inverse pose. Dividing by ray[2] first makes its z coordinate 0.5 in the camera.
  const Vector3 centre =
      f.templatePose.inverse().getRotationMatrix() * (ray * (0.5 / ray[2])) + f.templatePose.inverse().getTranslation();
  const Vector3 camera = f.templatePose.getInverseTranslation();
  f.centreWindowAt(82, 82);
  const EuclideanTransform same = DOTTracker::computePose(f.candidate, f.image, p);
  EXPECT_NEAR((same.getInverseTranslation() - camera).norm(), 0.0, 1e-9);
  // At scale 0.5 the window covers twice as many image pixels, so the object appears twice as
  // large and the camera must be half as far from the centre point.
  f.candidate.scale = 0.5f;
  const EuclideanTransform half = DOTTracker::computePose(f.candidate, f.image, p);
  const Vector3 halfway = (camera + centre) * 0.5;
  EXPECT_NEAR((half.getInverseTranslation() - halfway).norm(), 0.0, 1e-4);
  EXPECT_LT(rotationDifference(half, f.templatePose), 1e-9);

  f.candidate.scale = -0.5f;
  EXPECT_EQ(Testing::messageOf([&] { DOTTracker::computePose(f.candidate, f.image, p); }),
            "Cannot scale resolution with negative factor");
  // 164 * 0.001 is less than one pixel, so the scaled resolution is empty.
  f.candidate.scale = 0.001f;
  EXPECT_TRUE(Testing::messageOf([&] { DOTTracker::computePose(f.candidate, f.image, p); })
                  .starts_with("IntrinsicData with empty resolution is not allowed."));
}

// The object appears at the matched size when the camera's distance follows
// the ratio of pixel focal lengths; a ratio of fields of view would put a wide
// camera too far away.
TEST(DOTTrackerPose, DepthCorrectionForACameraWiderThanTheTemplate) {
  PoseFixture f;
  DOTTracker::DOTTrackerParameters p;
  p.poseMode.set(3);
  f.dotTemplate->setDepth(0.5f);
  const double focal = 1.1 * 164.0;  // the template's focal length in pixels
  // The normalised values are 180.4 / 640 and 180.4 / 480, which gives the larger image the
  // template's focal length in pixels and so a wider view.
  const IntrinsicData wide(Resolution(640, 480), focal / 640.0, focal / 480.0, 0.5, 0.5, 0.0);
  const Vector3 ray = f.dotTemplate->getCamera().getIntrinsicData().getInverseK() * Vector3(82, 82, 1);
  const Vector3 centre =
      f.templatePose.inverse().getRotationMatrix() * (ray * (0.5 / ray[2])) + f.templatePose.inverse().getTranslation();
  const Vector3 camera = f.templatePose.getInverseTranslation();
  struct Case {
    float scale;
    double focalFactor;  // the wide camera's pixel focal length over the template's
    double distanceFactor;
  };
  // The distance factor is scale times focal factor, 0.75 * 2.0 = 1.5 in the last case. In the
  // first case only the field of view differs, so the distance must stay.
  for (const Case c : {Case{1.0f, 1.0, 1.0}, Case{0.5f, 1.0, 0.5}, Case{1.0f, 1.5, 1.5}, Case{0.75f, 2.0, 1.5}}) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.focalFactor);
    IntrinsicData image(wide);
    image.setFxNorm(wide.getFxNorm() * c.focalFactor);
    image.setFyNorm(wide.getFyNorm() * c.focalFactor);
    f.candidate.scale = c.scale;
    f.centreWindowAt(320, 240);
    const EuclideanTransform pose = DOTTracker::computePose(f.candidate, image, p);
    // Moves the camera on the line through the object point; factor 1 gives the template's own
    // camera position.
    const Vector3 expected = centre + (camera - centre) * c.distanceFactor;
    EXPECT_NEAR((pose.getInverseTranslation() - expected).norm(), 0.0, 1e-4);
  }
}

TEST(DOTTrackerPose, HomographyModeGivesAValidPose) {
  PoseFixture f;
  DOTTracker::DOTTrackerParameters p;
  p.poseMode.set(0);
  f.centreWindowAt(82, 82);
  const EuclideanTransform pose = DOTTracker::computePose(f.candidate, f.image, p);
  EXPECT_TRUE(pose.isValid());
  // The window lies where the template was learned: the homography is the identity.
  EXPECT_LT(rotationDifference(pose, f.templatePose), 1e-6);
}

}  // namespace
}  // namespace KRV
