/*
 * Checks that a planar poster is followed by its four corners and that the pose derived from them
 * is right. The fixture writes a textured picture to disk, builds the poster model from it and
 * renders the same picture through a known pose, so corners and pose can be compared with the
 * truth. Each call of estimatePose takes an image pyramid, a camera carrying the predicted pose
 * and the model, and works on corners the tracker keeps from earlier calls, so the order of frames
 * matters. Further tests cover level choice, failure counting, size limits and the templates kept
 * between frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTestImages.h"
#include "KLTTracker/KRVKLTPosterModel.h"
#include "KLTTracker/KRVPosterCornerTracker.h"
#include "TestSupport/KRVTestScratchFolder.h"

using namespace KRV;

namespace {

constexpr double kFocal = 600.0;
// Used for rendering, while the tracker is given intrinsics_. Both hold the same numbers and must
// change together, or the rendered truth no longer fits the camera.
const cv::Matx33d kK(kFocal, 0.0, 320.0, 0.0, kFocal, 240.0, 0.0, 0.0, 1.0);

// Maps model points in metres to camera coordinates as R · X + t.
struct PosterPose {
  cv::Matx33d R;
  cv::Vec3d t;
};

EuclideanTransform transformOf(const PosterPose& pose) {
  EuclideanTransform transform;
  OXM::Math::MatrixF<double, 3, 3> R;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) R(r, c) = pose.R(r, c);
  transform.setRotationMatrix(R);
  transform.setTranslation(OXM::Math::VectorF<double, 3>(pose.t[0], pose.t[1], pose.t[2]));
  // A default transform serves as the missing pose in the size test, so a usable one is marked
  // valid explicitly.
  transform.setValid(true);
  return transform;
}

class PosterCornerTrackerTest : public Testing::ScratchFolderTest {
 protected:
  PosterCornerTrackerTest() : ScratchFolderTest("kw_klt_corners_"), source_(640, 480, 0, 31) {}

  // A 640 × 480 picture, 0.3 m wide, placed at the model origin.
  // (A processing width below 480 shrinks the working picture.)
  std::unique_ptr<KLTPosterModel> makeModel(uint32_t processingWidth = 480) {
    cv::Mat colour;
    cv::cvtColor(source_.frame(0.0, 0.0), colour, cv::COLOR_GRAY2BGR);
    // PNG is lossless, so the model's file holds the same grey values that render() shows. A
    // second call in one test writes the same content to the same path.
    const std::string path = (dir / "poster.png").string();
    cv::imwrite(path, colour);
    InitIssueList issues;
    return std::make_unique<KLTPosterModel>(path, processingWidth, 5, std::array<double, 3>{0.0, 0.0, 0.0},
                                            std::array<double, 3>{0.0, 0.0, 0.0}, issues, 0.3f);
  }

  // Picture pixel (X, Y) is the model point m·(X − 319.5, Y − 239.5, 0).
  cv::Matx33d cameraFromPicture(const PosterPose& pose) const {
    // Metres per picture pixel, 0.3 / 640 = 0.00046875.
    const double m = static_cast<double>(0.3f / 640.0f);
    // Moves the origin from the picture centre to pixel (0, 0). The centre of pixels 0 to 639 is
    // 319.5, not 320.
    const cv::Vec3d t = pose.t - pose.R * cv::Vec3d(m * 319.5, m * 239.5, 0.0);
    // The poster lies in the plane Z = 0, so the third column of R drops out and a 3 × 3
    // homography remains. Facing the camera at 1.5 m, pixel 0 lands at x = 320 − 600 · 0.14977 /
    // 1.5 ≈ 260.1.
    return kK * cv::Matx33d(m * pose.R(0, 0), m * pose.R(0, 1), t[0], m * pose.R(1, 0), m * pose.R(1, 1), t[1],
                            m * pose.R(2, 0), m * pose.R(2, 1), t[2]);
  }

  ImagePyramid render(const PosterPose& pose) const {
    // Read from right to left: texture to picture pixel, then picture pixel to camera image.
    const cv::Mat frame = Testing::renderThroughHomography(
        source_.texture(), cameraFromPicture(pose) * source_.textureFromFrame().inv(), cv::Size(640, 480), 0.0);
    return ImagePyramid(Testing::greyFromMat(frame), 5, 5, 1);
  }

  const IntrinsicData intrinsics_{Resolution(640, 480),
                                  IntrinsicData::Matrix3(kFocal, 0.0, 320.0, 0.0, kFocal, 240.0, 0.0, 0.0, 1.0)};
  Testing::SupersampledTexture source_;
};

// Swings the angle with a period of 50 frames and the position with one of 35. Frame 0 is the
// unrotated pose at 1.5 m. Between neighbouring frames the pose changes by at most about 1.3° and
// 5.4 mm, which bounds the error of a prediction from the previous frame.
PosterPose poseAt(int frame) {
  const double angle = 10.0 * CV_PI / 180.0 * std::sin(2.0 * CV_PI * frame / 50.0);
  cv::Matx33d R;
  cv::Rodrigues(cv::normalize(cv::Vec3d(0.7, 0.6, 0.2)) * angle, R);
  const cv::Vec3d direction = cv::normalize(cv::Vec3d(1.0, -0.6, 0.8));
  return {R, cv::Vec3d(0.0, 0.0, 1.5) + direction * (0.03 * std::sin(2.0 * CV_PI * frame / 35.0))};
}

}  // namespace

TEST(PosterCornerTrackerRules, LevelAndTemplateOfThePicture) {
  struct Case {
    double meanSide;
    int level;
    int hx, hy;
  };
  // A 1024 × 768 picture with 8 levels; halves round away from zero.
  const Case cases[] = {{112.0, 4, 31, 23}, {150.0, 3, 63, 47}, {1.0, 7, 3, 2}, {2000.0, 0, 511, 383}};
  // The last two rows test the limits: a side of 1 px stops at level 7, the last of 8, and 2000 px
  // at level 0. In each row the half size is half the level's side less one: at level 4, 1024 / 16
  // = 64 gives 31 and 768 / 16 = 48 gives 23.
  for (const Case& c : cases) {
    const int level = PosterCornerTracker::chooseLevel(1024, 768, 8, c.meanSide);
    EXPECT_EQ(level, c.level) << c.meanSide;
    const auto half = PosterCornerTracker::pictureHalfSizes(1024, 768, level);
    EXPECT_EQ(half[0], c.hx) << c.meanSide;
    EXPECT_EQ(half[1], c.hy) << c.meanSide;
  }
}

TEST(PosterCornerTrackerRules, ElevenFailuresInvalidateTheCorners) {
  PosterCornerTracker tracker;
  for (PosterCorner& corner : tracker.corners) corner.valid = true;
  // The return value is the count before this failure, so ten calls give 0 to 9 and leave the
  // corners valid. The eleventh returns 10 and invalidates all four.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(tracker.countFailure(), i);
  EXPECT_TRUE(tracker.corners[0].valid);
  EXPECT_EQ(tracker.countFailure(), 10);
  for (const PosterCorner& corner : tracker.corners) EXPECT_FALSE(corner.valid);
}

// Without a valid camera and with invalid corners the quadrilateral is the
// corners' positions; the uniform frame makes every alignment fail.
TEST_F(PosterCornerTrackerTest, SizeClassesOfTheQuadrilateral) {
  const auto model = makeModel();
  const ImagePyramid images(Testing::uniformGrey(640, 480, 100), 5, 5, 1);
  const Camera noPose(intrinsics_, EuclideanTransform());
  struct Case {
    double side;
    uint32_t sizeClass;
    int failures;
  };
  // Both bounds belong to class 1: 5.0 and 150.0 are still tried. A failure is counted in that
  // class alone; too small or too large a poster leaves the count at 0.
  const Case cases[] = {{4.9, 0, 0}, {5.0, 1, 1}, {150.0, 1, 1}, {150.5, 2, 0}};
  for (const Case& c : cases) {
    PosterCornerTracker tracker;
    const double x = 200.0, y = 150.0;
    // Corners run top left, top right, bottom right, bottom left, the order in which the next test
    // compares them with the picture's corners.
    const double square[4][2] = {{x, y}, {x + c.side, y}, {x + c.side, y + c.side}, {x, y + c.side}};
    for (int k = 0; k < 4; ++k) tracker.corners[k].position = {square[k][0], square[k][1]};
    const PosterPoseResult result = tracker.estimatePose(images, noPose, *model);
    EXPECT_EQ(result.sizeClass, c.sizeClass) << c.side;
    EXPECT_FALSE(result.pose.isValid()) << c.side;
    EXPECT_EQ(tracker.failureCount, c.failures) << c.side;
  }
}

// A 4:3 poster 0.3 m wide at 1.5 m moving within 10° and 30 mm, predicted
// from the previous frame's pose.
TEST_F(PosterCornerTrackerTest, FollowsAMovingPosterAndGivesItsPose) {
  const auto model = makeModel();
  PosterCornerTracker tracker;
  const double W = 640.0, H = 480.0;
  const double pixels[4][2] = {{0.0, 0.0}, {W - 1.0, 0.0}, {W - 1.0, H - 1.0}, {0.0, H - 1.0}};
  int successes = 0;
  double worstCorner = 0.0, worstDepth = 0.0, worstLateral = 0.0, worstAngle = 0.0;
  for (int frame = 0; frame < 50; ++frame) {
    const PosterPose truth = poseAt(frame);
    const ImagePyramid images = render(truth);
    // Frame 0 has no predecessor and is given its own true pose.
    const Camera camera(intrinsics_, transformOf(poseAt(std::max(frame - 1, 0))));
    const PosterPoseResult result = tracker.estimatePose(images, camera, *model);
    EXPECT_EQ(result.sizeClass, 1u) << frame;
    if (!result.pose.isValid()) {
      // A frame may fail only before the first success. With at least 49 of 50 successes required
      // below, that leaves room for frame 0 alone.
      EXPECT_EQ(successes, 0) << "lost at frame " << frame;
      continue;
    }
    ++successes;
    const cv::Matx33d G = cameraFromPicture(truth);
    for (int k = 0; k < 4; ++k) {
      // Projects the centre of the picture's corner pixel; dividing by p[2] gives image pixels.
      const cv::Vec3d p = G * cv::Vec3d(pixels[k][0], pixels[k][1], 1.0);
      worstCorner = std::max(worstCorner, std::hypot(tracker.corners[k].position[0] - p[0] / p[2],
                                                     tracker.corners[k].position[1] - p[1] / p[2]));
    }
    const auto t = result.pose.getTranslation();
    worstDepth = std::max(worstDepth, std::abs(t[2] - truth.t[2]));
    worstLateral = std::max({worstLateral, std::abs(t[0] - truth.t[0]), std::abs(t[1] - truth.t[1])});
    const auto R = result.pose.getRotationMatrix();
    // Sums the elementwise products, which is the trace of R transposed times the true R and
    // equals 1 + 2 · cos(angle). Rounding can push the cosine just past 1, where acos would give
    // NaN, hence the clamp.
    double trace = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) trace += R(j, i) * truth.R(j, i);
    const double angle = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / CV_PI;
    // Seen nearly face-on, the tilt of a planar target is weakly determined
    // by its four corners (0.05 px at the corners moves it by about a degree).
    const double tilt = std::acos(std::clamp(truth.R(2, 2), -1.0, 1.0)) * 180.0 / CV_PI;
    // Tilted frames go into the maximum held to 0.3° below; flatter ones get the looser 1.5°
    // limit.
    if (tilt >= 5.0)
      worstAngle = std::max(worstAngle, angle);
    else
      EXPECT_LT(angle, 1.5) << frame;
  }
  std::printf("poster corners: %d successes, corner %.3f px, depth %.2f mm, lateral %.2f mm, angle %.3f deg (tilted 5° or more)\n",
              successes, worstCorner, worstDepth * 1000.0, worstLateral * 1000.0, worstAngle);
  EXPECT_GE(successes, 49);
  EXPECT_LT(worstCorner, 0.3);
  EXPECT_LT(worstDepth, 0.005);
  EXPECT_LT(worstLateral, 0.001);
  EXPECT_LT(worstAngle, 0.3);
  // One early failure is tolerated above, so a later success must have brought the count back to
  // zero.
  EXPECT_EQ(tracker.failureCount, 0);

  // Close up the poster is too large for the method.
  const PosterPose near{cv::Matx33d::eye(), cv::Vec3d(0.0, 0.0, 0.6)};
  const PosterPoseResult result =
      tracker.estimatePose(render(near), Camera(intrinsics_, transformOf(near)), *model);
  EXPECT_EQ(result.sizeClass, 2u);
  EXPECT_FALSE(result.pose.isValid());
}

// The tracker keeps each level's whole-picture template between frames. A
// copy starts without them, so at every frame a copy cuts fresh templates
// from the same corners: both must give the same pose to the bit, through
// changes of level, a return to a kept level and a change of picture.
TEST_F(PosterCornerTrackerTest, KeptPictureTemplatesGiveThePosesOfFreshOnes) {
  const auto model = makeModel();
  const auto smaller = makeModel(360);
  struct Step {
    double distance;
    const KLTPosterModel* model;
  };
  // The picture measures about 163 × 122 px at 1.1 m and 75 × 56 px at 2.4 m, inside the accepted
  // range. The last three steps switch to the smaller model and back at an unchanged distance.
  const Step steps[] = {{1.5, model.get()},   {1.5, model.get()},   {1.3, model.get()}, {1.1, model.get()},
                        {1.3, model.get()},   {1.8, model.get()},   {2.4, model.get()}, {1.8, model.get()},
                        {1.5, smaller.get()}, {1.5, smaller.get()}, {1.5, model.get()}};
  PosterCornerTracker tracker;
  int frame = 0;
  for (const Step& step : steps) {
    const PosterPose truth{poseAt(frame).R, cv::Vec3d(0.01, -0.005, step.distance)};
    const ImagePyramid images = render(truth);
    const Camera camera(intrinsics_, transformOf(truth));
    // The copy has to be made before the tracker runs, so that both start from the same corners.
    PosterCornerTracker fresh = tracker;
    const PosterPoseResult kept = tracker.estimatePose(images, camera, *step.model);
    const PosterPoseResult cut = fresh.estimatePose(images, camera, *step.model);
    // Two failed poses might compare equal, so validity is required first.
    ASSERT_TRUE(kept.pose.isValid()) << "frame " << frame;
    ASSERT_TRUE(cut.pose.isValid()) << "frame " << frame;
    const auto a = kept.pose.getTranslation(), b = cut.pose.getTranslation();
    const auto& p = kept.pose.getRotation();
    const auto& q = cut.pose.getRotation();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]) << "frame " << frame;
    // Compares the quaternions component by component, so even q against −q, the same rotation,
    // would count as a difference.
    EXPECT_TRUE(p.w == q.w && p.x == q.x && p.y == q.y && p.z == q.z) << "frame " << frame;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(tracker.corners[k].position, fresh.corners[k].position) << frame;
    // Guards against both trackers agreeing on a wrong pose.
    EXPECT_NEAR(a[2], step.distance, 0.01) << "frame " << frame;
    ++frame;
  }
}
