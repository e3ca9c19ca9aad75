/*
 * Renders a textured plane under a known, smoothly varying pose, seeds a model from frame 0 and
 * checks that the features tracked through the later frames land where the true pose projects
 * them. The same pose function feeds the renderer, the transforms given to the model and the
 * ground truth, so the measured error compares positions in one common geometry. Each frame runs
 * in a fixed order: visibility update, tracking, list update. Two further tests cover seeding
 * alone, from given 3D points and from a planar target image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTestImages.h"
#include "KLTTracker/KRVKLTCorrespondenceTrackers.h"
#include "KLTTracker/KRVKLTModel.h"
#include "Math/KRVEuclideanTransform.h"

using namespace KRV;

namespace {

constexpr double kFocal = 600.0;
constexpr int kFrames = 100;

// Pose of the textured plane (model frame: the plane z = 0) in the camera.
struct PlanePose {
  cv::Matx33d R;
  cv::Vec3d t;
};

// The rotation swings to +10° at frame 25 and −10° at frame 75, while the 20 mm shift has a period
// of 70 frames, so the two do not repeat together. At frame 0 both sines are 0: R is the identity
// and t = (0, 0, 0.5). The shift peaks at about 1.8 mm per frame, roughly 2 pixels at 0.5 m with a
// focal length of 600.
PlanePose poseAt(int frame) {
  const double angle = 10.0 * CV_PI / 180.0 * std::sin(2.0 * CV_PI * frame / kFrames);
  const cv::Vec3d axis = cv::normalize(cv::Vec3d(0.6, 0.8, 0.15));
  cv::Matx33d R;
  cv::Rodrigues(axis * angle, R);
  const cv::Vec3d direction = cv::normalize(cv::Vec3d(1.0, 0.5, 0.3));
  return {R, cv::Vec3d(0.0, 0.0, 0.5) + direction * (0.020 * std::sin(2.0 * CV_PI * frame / 70.0))};
}

EuclideanTransform transformOf(const PlanePose& pose) {
  EuclideanTransform transform;
  OXM::Math::MatrixF<double, 3, 3> R;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) R(r, c) = pose.R(r, c);
  transform.setRotationMatrix(R);
  transform.setTranslation(OXM::Math::VectorF<double, 3>(pose.t[0], pose.t[1], pose.t[2]));
  // Validity is set explicitly, because seeding depends on it: the next test passes a default-made
  // transform and gets no helper points.
  transform.setValid(true);
  return transform;
}

// Must hold the same values as the IntrinsicData of the sequence test; otherwise the rendered
// frames and the model's projections would disagree.
const cv::Matx33d kK(kFocal, 0.0, 320.0, 0.0, kFocal, 240.0, 0.0, 0.0, 1.0);

// Maps a model point to camera coordinates R·X + t, then divides by the depth. The plane origin at
// frame 0 gives (160, 120, 0.5) and so pixel (320, 240).
cv::Point2d projectTrue(const PlanePose& pose, const cv::Vec3d& X) {
  const cv::Vec3d c = kK * (pose.R * X + pose.t);
  return {c[0] / c[2], c[1] / c[2]};
}

// The plane 0.3 m wide carries the texture; a frame is rendered at 4× and
// area-reduced, with pixel centres at integer positions.
cv::Mat renderFrame(const cv::Mat& texture, const PlanePose& pose) {
  const double s = 0.3 / texture.cols;
  // Scales texels to metres and centres them: column (cols − 1) / 2 goes to x = 0, so the middle
  // of the texture is the model origin.
  const cv::Matx33d planeFromTexture(s, 0.0, -s * (texture.cols - 1) / 2.0, 0.0, s, -s * (texture.rows - 1) / 2.0,
                                     0.0, 0.0, 1.0);
  // With z = 0 on the plane, the third column of R drops out, and the first two columns with t
  // form the homography from plane to camera.
  const cv::Matx33d rt(pose.R(0, 0), pose.R(0, 1), pose.t[0], pose.R(1, 0), pose.R(1, 1), pose.t[1], pose.R(2, 0),
                       pose.R(2, 1), pose.t[2]);
  return Testing::renderThroughHomography(texture, kK * rt * planeFromTexture, cv::Size(640, 480), 128.0);
}

}  // namespace

TEST(KLTModelSequence, FollowsAMovingPlaneForOneHundredFrames) {
  const Testing::SupersampledTexture source(512, 384, 0, 21);
  const cv::Mat& texture = source.texture();
  const IntrinsicData intrinsics(Resolution(640, 480), IntrinsicData::Matrix3(kFocal, 0.0, 320.0, 0.0, kFocal, 240.0,
                                                                              0.0, 0.0, 1.0));
  std::mt19937 random(4);
  // The ranges stay within the plane's half width of 0.15 m. At frame 0 one metre spans 1200
  // pixels, so the points project to columns 164 to 476 and rows 126 to 354.
  std::uniform_real_distribution<double> across(-0.13, 0.13), down(-0.095, 0.095);
  std::vector<std::array<double, 3>> points(200);
  for (auto& p : points) p = {across(random), down(random), 0.0};

  KLTModel model;
  {
    // The pyramid and the camera end with this block, so later frames work from what the model
    // keeps of frame 0.
    const ImagePyramid images(Testing::greyFromMat(renderFrame(texture, poseAt(0))), 5, 5, 1);
    Camera camera(intrinsics, transformOf(poseAt(0)));
    model.seedFromModelPoints(points, images, camera);
  }
  // Seeding drops points outside the image, so a full count of 200 confirms that none was lost
  // before tracking starts.
  ASSERT_EQ(model.getLiveCorrespondences().size(), 200u);
  std::vector<uint32_t> ids;
  for (const KLTCorrespondency* c : model.getLiveCorrespondences()) ids.push_back(c->getID());

  KLTReacquiringTracker tracker;
  for (int frame = 1; frame < kFrames; ++frame) {
    const auto level0 = Testing::greyFromMat(renderFrame(texture, poseAt(frame)));
    const ImagePyramid images(level0, 5, 5, 1);
    // The model gets the pose of the previous frame, as a live tracker would; the motion since
    // then is left for the tracker to bridge.
    model.updateVisibility(*level0, transformOf(poseAt(frame - 1)), intrinsics, true);
    for (KLTCorrespondency* c : model.getLiveCorrespondences()) tracker.trackCorrespondence(images, *c);
    model.updateLists();
  }

  const PlanePose last = poseAt(kFrames - 1);
  int visible = 0, tracked = 0;
  std::vector<double> errors;
  for (const KLTCorrespondency* c : model.getLiveCorrespondences()) {
    const cv::Point2d truth = projectTrue(last, cv::Vec3d(c->get3DPoint().x(), c->get3DPoint().y(), 0.0));
    // Features whose true position is within 10 pixels of the border count neither as visible nor
    // as tracked, since 629 = 639 − 10 and 469 = 479 − 10.
    if (truth.x < 10 || truth.y < 10 || truth.x > 629 || truth.y > 469) continue;
    ++visible;
    // A lost feature stays in the visible count, so it lowers the tracked share but adds no error
    // value.
    if (c->kltState != KLTCorrespondency::TRACKED) continue;
    ++tracked;
    errors.push_back(std::hypot(c->get2DPoint().x() - truth.x, c->get2DPoint().y() - truth.y));
  }
  std::sort(errors.begin(), errors.end());
  // This runs before the check for an empty list, hence the guard around the index; −1 stands for
  // no tracked feature.
  std::printf("frame %d: %d of %d visible features tracked, median error %.4f px\n", kFrames - 1, tracked, visible,
              errors.empty() ? -1.0 : errors[errors.size() / 2]);
  // A floor on the visible count keeps the 85 % share meaningful: with 200 visible features at
  // least 170 must be tracked.
  ASSERT_GT(visible, 150);
  EXPECT_GE(tracked, 0.85 * visible) << tracked << " of " << visible;
  ASSERT_FALSE(errors.empty());
  EXPECT_LE(errors[errors.size() / 2], 0.25);
  std::vector<uint32_t> after;
  for (const KLTCorrespondency* c : model.getLiveCorrespondences()) after.push_back(c->getID());
  // Equal lists mean that no feature was deleted, replaced or reordered during the run, even if it
  // was lost for a while.
  EXPECT_EQ(after, ids);
}

TEST(KLTModelSequence, SeedingKeepsPointsInsideAndRestartsIds) {
  const IntrinsicData intrinsics(Resolution(640, 480), IntrinsicData::Matrix3(512.0, 0.0, 320.0, 0.0, 512.0, 240.0,
                                                                              0.0, 0.0, 1.0));
  Camera camera(intrinsics, EuclideanTransform::identity());
  const ImagePyramid images(Testing::uniformGrey(640, 480, 50), 5, 5, 1);
  // (639, 479) is the last pixel; x = −0.001 lies outside.
  const std::vector<std::array<double, 3>> points{
      {(639.0 - 320.0) / 512.0, (479.0 - 240.0) / 512.0, 1.0}, {(-0.001 - 320.0) / 512.0, 0.0, 1.0}, {0.0, 0.0, 1.0}};
  KLTModel model;
  model.seedFromModelPoints(points, images, camera);
  ASSERT_EQ(model.getLiveCorrespondences().size(), 2u);
  const KLTCorrespondency& first = *model.getLiveCorrespondences()[0];
  EXPECT_NEAR(first.get2DPoint().x(), 639.0, 1e-9);
  EXPECT_EQ(first.getState(), 3u);
  EXPECT_TRUE(first.isInlier());
  // A nonzero w marks a helper point as set; the last check of this test expects 0 when the camera
  // is invalid.
  EXPECT_NE(first.helperPoint1.w(), 0.0);
  EXPECT_EQ(first.initialPatches.getNumOfLevels(), 5);
  model.seedFromModelPoints(points, images, camera);
  ASSERT_EQ(model.getLiveCorrespondences().size(), 2u);
  // Ids restart at 0; the last deleted entry (storage index 1) is reused first.
  EXPECT_EQ(model.getLiveCorrespondences()[1]->getID(), 0u);
  // The live list follows storage order, not id order: entry 1 was refilled first and got id 0, so
  // entry 0 got id 1.
  EXPECT_EQ(model.getLiveCorrespondences()[0]->getID(), 1u);
  EXPECT_EQ(model.getCorrespondences().size(), 2u);  // the storage was reused

  // Without a valid camera the helper points stay unset.
  Camera invalid(intrinsics, EuclideanTransform());
  model.seedFromModelPoints(points, images, invalid);
  EXPECT_EQ(model.getLiveCorrespondences()[0]->helperPoint1.w(), 0.0);
}

TEST(KLTModelSequence, PlanarTargetSeedingGivesPersistentFeaturesOnThePlane) {
  const Testing::SupersampledTexture source(320, 240, 0, 8);
  const ImagePyramid images(Testing::greyFromMat(source.frame(0.0, 0.0)), 4, 5, 1);
  Camera camera;
  float quality = 0.01f;
  float pixelSize = 0.001f;
  KLTModel model;
  model.seedFromPlanarTarget(images, camera, quality, {0.1, 0.2, 0.3}, {0.0, 0.0, 0.0}, pixelSize);
  const std::size_t first = model.getLiveCorrespondences().size();
  ASSERT_GT(first, 20u);
  bool sawCoarse = false;
  for (const KLTCorrespondency* c : model.getLiveCorrespondences()) {
    EXPECT_TRUE(c->persistent);
    EXPECT_TRUE(c->checkScale);
    EXPECT_EQ(c->getState(), 2u);
    // The plane's origin lies at the image centre, (159.5, 119.5) for 320 × 240 pixels; pixel 160
    // therefore has u = 0.5 and lies 0.5 mm to the right.
    const double u = c->get2DPoint().x() - 160 + 0.5, v = c->get2DPoint().y() - 120 + 0.5;
    EXPECT_NEAR(c->get3DPoint().x(), 0.1 + 0.001 * u, 1e-6);
    EXPECT_NEAR(c->get3DPoint().y(), 0.2 + 0.001 * v, 1e-6);
    EXPECT_NEAR(c->get3DPoint().z(), 0.3, 1e-9);
    // Helper points lie one window of the corner's level away on the plane.
    const double window = c->helperPoint2.x() - c->get3DPoint().x();
    EXPECT_NEAR(c->get3DPoint().y() - c->helperPoint1.y(), window, 1e-9);
    // A window of 0.01 m is level 0 and each level doubles it: 0.02 / 0.01 = 2 gives level 1. Such
    // a corner has patches for its own level and the coarser ones, 4 − 1 = 3.
    const int level = static_cast<int>(std::lround(std::log2(window / 0.01)));
    EXPECT_EQ(c->initialPatches.getNumOfLevels(), 4 - level);
    sawCoarse |= level > 0;
  }
  EXPECT_TRUE(sawCoarse);
  // The first features are persistent: seeding again doubles them.
  model.seedFromPlanarTarget(images, camera, quality, {0.1, 0.2, 0.3}, {0.0, 0.0, 0.0}, pixelSize);
  EXPECT_EQ(model.getLiveCorrespondences().size(), 2 * first);

  // A quarter turn about z maps plane (u, v) to (−v, u).
  KLTModel turned;
  turned.seedFromPlanarTarget(images, camera, quality, {0.0, 0.0, 0.0}, {0.0, 0.0, CV_PI / 2.0}, pixelSize);
  ASSERT_FALSE(turned.getLiveCorrespondences().empty());
  const KLTCorrespondency& any = *turned.getLiveCorrespondences()[0];
  const double u = any.get2DPoint().x() - 160 + 0.5, v = any.get2DPoint().y() - 120 + 0.5;
  EXPECT_NEAR(any.get3DPoint().x(), -0.001 * v, 1e-6);
  EXPECT_NEAR(any.get3DPoint().y(), 0.001 * u, 1e-6);

  // A negative quality level stands for 0.3.
  KLTModel negative, explicitQuality;
  float minusOne = -1.0f, point3 = 0.3f;
  negative.seedFromPlanarTarget(images, camera, minusOne, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, pixelSize);
  explicitQuality.seedFromPlanarTarget(images, camera, point3, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, pixelSize);
  // Two empty models would also have equal counts, so a nonzero count is required first. The
  // stricter level must also give fewer corners than 0.01 did.
  EXPECT_GT(negative.getLiveCorrespondences().size(), 0u);
  EXPECT_EQ(negative.getLiveCorrespondences().size(), explicitQuality.getLiveCorrespondences().size());
  EXPECT_LT(negative.getLiveCorrespondences().size(), first);
}
