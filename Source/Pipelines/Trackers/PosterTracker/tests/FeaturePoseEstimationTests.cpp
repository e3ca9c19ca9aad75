#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <limits>

#include "Base/KRVException.h"
#include "KLTTracker/KRVKLTCorrespondenceTrackers.h"
#include "PlanarPoseScene.h"
#include "PosterScene.h"
#include "PosterTracker/KRVFeaturePoseEstimation.h"
#include "TestSupport/KRVTestScratchFolder.h"

namespace KRV {
namespace {

class FeaturePoseTest : public Testing::ScratchFolderTest {
 protected:
  FeaturePoseTest() : ScratchFolderTest("kw_feature_pose_") {}
};

EuclideanTransform nudged(const EuclideanTransform& pose) {
  EuclideanTransform moved = Testing::planePose(0.0, 1.0, -1.0) * pose;
  moved.setTranslation(pose.getTranslation() + OXM::Math::VectorF<double, 3>(0.004, -0.003, 0.01));
  moved.setValid(true);
  return moved;
}

// The plain tracker projects every feature with the start pose and follows
// it; the affine tracker then refines the same frame. Both follow the poster's features from a start pose a few
// millimetres and degrees off to the frame's pose.
TEST_F(FeaturePoseTest, TrackedFeaturesRefineTheStartPose) {
  Testing::PosterScene scene(dir.string());
  const IntrinsicData intrinsics = Testing::vgaIntrinsics();
  const EuclideanTransform world = EuclideanTransform::identity();
  KLTAffineTracker affine(8, 40.0);
  KLTTranslationTracker plain(25.0);
  // At distances where the features keep their seeded scale (0.75 to 1.65).
  for (const EuclideanTransform& truth : {Testing::planePose(1.0, 15.0, 5.0), Testing::planePose(1.2, -10.0, -8.0)}) {
    const ImagePyramid pyramid(Testing::greyFromMat(scene.render(truth, intrinsics, 3.0, 2)), 5, 3, 1);
    const EuclideanTransform byPlain =
        trackFeatures(plain, pyramid, intrinsics, nudged(truth), world, *scene.model->getKLTModel(), true, -1.0f);
    ASSERT_TRUE(byPlain.isValid());
    EXPECT_LT(scene.cornerError(byPlain, truth, intrinsics), 1.5);
    // With update false only features that are not following (not NEW or
    // TRACKED) are projected; the others start where the plain run left them.
    const EuclideanTransform byAffine =
        trackFeatures(affine, pyramid, intrinsics, nudged(truth), world, *scene.model->getKLTModel(), false, 4.0f);
    ASSERT_TRUE(byAffine.isValid());
    EXPECT_LT(scene.cornerError(byAffine, truth, intrinsics), 1.0);
    std::printf("corner errors: affine %.3f px, plain %.3f px\n", scene.cornerError(byAffine, truth, intrinsics),
                scene.cornerError(byPlain, truth, intrinsics));
  }
}

TEST_F(FeaturePoseTest, InvalidStartsAndLostFeatures) {
  Testing::PosterScene scene(dir.string());
  const IntrinsicData intrinsics = Testing::vgaIntrinsics();
  KLTModel& model = *scene.model->getKLTModel();
  KLTAffineTracker affine(8, 40.0);
  const ImagePyramid blank(Testing::uniformGrey(640, 480, 90), 5, 3, 1);

  // An invalid start returns at once: the features keep their states.
  std::vector<uint32_t> states;
  for (const KLTCorrespondency& c : model.getCorrespondences()) states.push_back(c.kltState);
  EuclideanTransform invalid = Testing::planePose(0.5, 0.0, 0.0);
  invalid.setValid(false);
  const EuclideanTransform none =
      trackFeatures(affine, blank, intrinsics, invalid, EuclideanTransform::identity(), model, false, 4.0f);
  EXPECT_FALSE(none.isValid());
  size_t i = 0;
  for (const KLTCorrespondency& c : model.getCorrespondences()) EXPECT_EQ(c.kltState, states[i++]);

  // A frame without the poster loses its features: too few to refine.
  const EuclideanTransform lost = trackFeatures(affine, blank, intrinsics, Testing::planePose(0.5, 0.0, 0.0),
                                                EuclideanTransform::identity(), model, false, 4.0f);
  EXPECT_FALSE(lost.isValid());
  EXPECT_EQ(lost.getTranslation(), (OXM::Math::VectorF<double, 3>(0, 0, 0)));

}

// Exact features of a tilted poster for the refinement, from a start pose a
// few millimetres and degrees off: 5 are too few and nothing is refined, 6
// are refined onto the true pose.
TEST(FeaturePoseRefinement, SixFeaturesAreRefinedAndFiveAreNot) {
  const IntrinsicData intrinsics = Testing::vgaIntrinsics();
  const EuclideanTransform truth = Testing::planePose(0.8, 15.0, 5.0);
  const Testing::PlanarScene planar = Testing::PlanarScene::make(truth, intrinsics, 6, 0.0, 0.0, 11);
  std::deque<KLTCorrespondency> storage;
  std::vector<KLTCorrespondency*> features;
  for (const HomgPointsCorrespondency* c : planar.correspondences) {
    KLTCorrespondency& f = storage.emplace_back();
    f.set3DPoint(c->get3DPoint());
    f.set2DPoint(c->get2DPoint().x(), c->get2DPoint().y(), 1.0);
    f.kltState = KLTCorrespondency::TRACKED;
    features.push_back(&f);
  }
  const std::vector<KLTCorrespondency*> five(features.begin(), features.begin() + 5);
  EXPECT_FALSE(refineFromFeatures(five, intrinsics, nudged(truth), EuclideanTransform::identity()).has_value());

  const auto refined = refineFromFeatures(features, intrinsics, nudged(truth), EuclideanTransform::identity());
  ASSERT_TRUE(refined.has_value());
  EXPECT_TRUE(isConvergedStopCode(refined->terminationCode)) << refined->terminationCode;
  ASSERT_TRUE(refined->pose.isValid());
  EXPECT_LT(Testing::translationError(refined->pose, truth), 1e-6);
  EXPECT_LT(Testing::rotationErrorDeg(refined->pose, truth), 1e-4);
  EXPECT_LT(refined->finalError, 1e-6);
  EXPECT_TRUE(poseWithinError(*refined, 0.0f).isValid());
}

// The error limit on a refinement's result: at most maxError (compared in
// double, so a final error just above 4.0 that a float would round to 4.0 is
// over it), a negative limit keeps the refinement's own validity, and a
// refinement that did not converge stays invalid under any limit. The pose
// values are kept in every case.
TEST(FeaturePoseRefinement, TheErrorLimitIsInclusiveAndNegativeTurnsItOff) {
  struct Row {
    bool converged;
    double finalError;
    float maxError;
    bool valid;
  };
  const Row rows[] = {
      {true, 4.0, 4.0f, true},
      {true, 4.0001, 4.0f, false},
      {true, 4.0000001, 4.0f, false},
      {true, 3.9999, 4.0f, true},
      {true, 0.0, 0.0f, true},
      {true, 1e-12, 0.0f, false},
      {true, 1e6, -1.0f, true},
      {true, std::numeric_limits<double>::infinity(), -1.0f, true},
      {true, std::numeric_limits<double>::quiet_NaN(), 4.0f, false},
      {false, 0.0, 4.0f, false},
      {false, 0.0, -1.0f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.finalError << " against " << row.maxError);
    PoseOptimizationResult refined;
    refined.terminationCode = row.converged ? 2 : 0;
    refined.finalError = row.finalError;
    refined.pose = Testing::planePose(0.7, 10.0, 0.0);
    refined.pose.setValid(row.converged);
    const EuclideanTransform pose = poseWithinError(refined, row.maxError);
    EXPECT_EQ(pose.isValid(), row.valid);
    EXPECT_EQ(pose.getTranslation(), refined.pose.getTranslation());
  }
}

}  // namespace
}  // namespace KRV
