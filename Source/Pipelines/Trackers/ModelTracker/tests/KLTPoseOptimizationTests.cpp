// The full six-parameter pose solve over KLT features: exact synthetic
// correspondences of one and of two cameras lead back to the true pose, the
// robust preset limits the pull of gross outliers, and the
// optimiser is filled in camera and feature order from one pool block.
#include <gtest/gtest.h>

#include <deque>

#include "KLTPoseTestScenes.h"
#include "ModelTracker/KRVKLTPoseOptimization.h"

using namespace KRV;
namespace Scene = KRV::Testing::KLTPose;

namespace {

// The first three numbers are a rotation vector in radians and the last three a translation in
// metres, which puts the box 46 cm in front of the camera.
const EuclideanTransform kTruth = Scene::pose(0.35, -0.5, 0.2, 0.012, -0.018, 0.46);
// A second camera 12 cm to the right of the reference, turned inwards.
const EuclideanTransform kSecondCamera = Scene::pose(0.0, -0.25, 0.0, -0.12, 0.0, 0.02);

// The problem only points to the features in `storage`, so the deque must outlive it. The fixed
// seed gives the same model points on every run. The start pose is left for the caller to set.
KLTPoseProblem oneCameraProblem(std::deque<KLTCorrespondency>& storage, std::size_t count, double noise = 0.0) {
  KLTPoseProblem problem;
  problem.intrinsics = {Scene::intrinsics()};
  problem.correspondences = {Scene::makeFeatures(storage, count, Scene::intrinsics(), kTruth, 7, noise)};
  problem.cameraExtrinsics = {EuclideanTransform::identity()};
  return problem;
}

}  // namespace

TEST(KLTFullPoseSolve, RecoversThePoseFromExactCorrespondences) {
  struct Case {
    const char* name;
    bool twoCameras;
    EuclideanTransform start;
  };
  const Case cases[] = {
      {"one camera, 3 degrees and 1 cm off", false, Scene::pose(0.39, -0.46, 0.22, 0.02, -0.01, 0.47)},
      {"two cameras, 6 degrees and 2 cm off", true, Scene::pose(0.28, -0.42, 0.26, -0.005, -0.01, 0.48)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::deque<KLTCorrespondency> storage;
    KLTPoseProblem problem = oneCameraProblem(storage, 40);
    if (c.twoCameras) {
      // Intrinsics, correspondences and extrinsics are parallel lists indexed by camera, so a
      // camera has to be added to all three. Its features are imaged under extrinsic times true
      // pose, because the solved pose is that of the model in the reference camera.
      problem.intrinsics.push_back(Scene::intrinsics());
      problem.correspondences.push_back(
          Scene::makeFeatures(storage, 30, Scene::intrinsics(), kSecondCamera * kTruth, 8));
      problem.cameraExtrinsics.push_back(kSecondCamera);
    }
    problem.pose = SimilarityTransform(c.start, 1.0);
    const PoseOptimizationResult result = optimizePose(problem, LMOptimizerSettings::makeRobust());
    EXPECT_TRUE(isConvergedStopCode(result.terminationCode)) << result.terminationCode;
    EXPECT_TRUE(result.pose.isValid());
    EXPECT_LT(Scene::translationError(result.pose, kTruth), 1e-6);
    // The angle comes from an arc cosine near 1, where a single rounding step already amounts to
    // about 3e-8 radians, so this bound cannot be made much tighter.
    EXPECT_LT(Scene::rotationError(result.pose, kTruth), 1e-6);
    // The features carry no noise, so at the true pose the residual itself must vanish, not merely
    // reach a minimum.
    EXPECT_LT(result.finalError, 1e-9);
    EXPECT_FALSE(result.covariance.has_value());
  }
}

TEST(KLTFullPoseSolve, RobustPresetLimitsThePullOfGrossOutliers) {
  std::deque<KLTCorrespondency> storage;
  KLTPoseProblem problem = oneCameraProblem(storage, 60, 0.3);
  // Every sixth feature tracked 47 px away from where it belongs.
  for (std::size_t i = 0; i < problem.correspondences[0].size(); i += 6) {
    KLTCorrespondency& f = *problem.correspondences[0][i];
    // The shift of (40, -25) has a length of about 47 px. It hits 10 of the 60 features, all in
    // the same direction, so the outliers pull together instead of cancelling out.
    f.set2DPoint(f.get2DPoint().x() + 40.0, f.get2DPoint().y() - 25.0, 1.0);
  }
  problem.pose = SimilarityTransform(Scene::pose(0.38, -0.47, 0.18, 0.018, -0.012, 0.47), 1.0);
  const auto offTruth = [&](const LMOptimizerSettings& settings) {
    const PoseOptimizationResult result = optimizePose(problem, settings);
    EXPECT_TRUE(result.pose.isValid()) << result.terminationCode;
    // The distance is measured between projections of the model points under the solved and the
    // true pose. The displaced image points do not enter it, so the outliers count only through
    // the pose they led to.
    return Scene::maxReprojectionDifference(Scene::intrinsics(), result.pose, kTruth, problem.correspondences[0]);
  };
  const double robust = offTruth(LMOptimizerSettings::makeRobust());
  const double leastSquares = offTruth(LMOptimizerSettings());
  EXPECT_LT(robust, 1.0);
  // The plain solve must be more than four times worse. This shows that the outliers really do
  // harm, without which the absolute bound above would prove little.
  EXPECT_LT(robust, 0.25 * leastSquares) << "least squares: " << leastSquares << " px";
}

TEST(KLTFullPoseSolve, ScaleAndConstraintOfTheProblemAreNotUsed) {
  std::deque<KLTCorrespondency> storage;
  KLTPoseProblem problem = oneCameraProblem(storage, 20);
  const EuclideanTransform start = Scene::pose(0.33, -0.52, 0.21, 0.01, -0.02, 0.45);
  problem.pose = SimilarityTransform(start, 1.0);
  const PoseOptimizationResult plain = optimizePose(problem, LMOptimizerSettings::makeRobust());
  // This pose lies far from the truth, with a turn of 1 radian and a depth of 1 m against 0.46 m,
  // so any use of it would change the result.
  problem.constraint = Scene::pose(1.0, 0.0, 0.0, 0.0, 0.0, 1.0);
  const PoseOptimizationResult constrained = optimizePose(problem, LMOptimizerSettings::makeRobust());
  // Compared exactly, without a tolerance: an ignored constraint leaves the same computation and
  // therefore the same numbers.
  EXPECT_EQ(plain.pose, constrained.pose);
  // The pose parameter starts from the Euclidean part of a scaled pose.
  problem.pose = SimilarityTransform(start, 3.0);
  EXPECT_LT(Scene::translationError(optimizePose(problem, LMOptimizerSettings::makeRobust()).pose, kTruth), 1e-6);
}

TEST(KLTFullPoseSolve, FillsTheOptimiserInOrderFromOnePoolBlock) {
  std::deque<KLTCorrespondency> storage;
  KLTPoseProblem problem = oneCameraProblem(storage, 7);
  problem.intrinsics.push_back(Scene::intrinsics());
  problem.correspondences.push_back(Scene::makeFeatures(storage, 4, Scene::intrinsics(), kSecondCamera * kTruth, 9));
  problem.cameraExtrinsics.push_back(kSecondCamera);
  problem.pose = SimilarityTransform(kTruth, 1.0);

  // The size is 36 once, 66 for each camera and 5 for each feature: 36 + 101 + 86 = 223 for 7 and
  // 4 features.
  EXPECT_EQ(fullPoseMemorySize(problem), 36u + (66u + 5u * 7u) + (66u + 5u * 4u));
  PseudoContiguousMemoryPool pool;
  pool.reset(fullPoseMemorySize(problem));
  LMOptimizer2<6, 2> optimizer;
  // Filling must discard this entry; otherwise the count below would be 12 instead of 7 + 4 = 11.
  optimizer.measurements.emplace_back();  // left over from an earlier problem
  addKLTPoseMeasurements(problem, optimizer, pool);
  EXPECT_EQ(pool.getBlockCount(), 1u);
  ASSERT_EQ(optimizer.measurements.size(), 11u);
  EXPECT_EQ(optimizer.intermediates.size(), 2u);
  EXPECT_EQ(optimizer.iterationIntermediates.size(), 2u);
  // Runs on across both cameras, so the second camera's features must follow the first's, starting
  // at measurement 7.
  std::size_t k = 0;
  for (std::size_t camera = 0; camera < 2; ++camera)
    for (const KLTCorrespondency* f : problem.correspondences[camera]) {
      const double* observed = optimizer.measurements[k].getSelectedCandidate();
      EXPECT_EQ(observed[0], f->get2DPoint().x()) << "measurement " << k;
      // Each measurement reads the output of its own camera's shared intermediate, so measurement
      // 7 must already point to the second one.
      EXPECT_EQ(optimizer.measurements[k].getData()[0], optimizer.intermediates[camera]->getOutput());
      ++k;
    }

  // One double fewer and the last request needs a block of its own.
  PseudoContiguousMemoryPool tight;
  tight.reset(fullPoseMemorySize(problem) - 1);
  // The optimiser still holds the first filling, so this call also refills one that is already in
  // use.
  addKLTPoseMeasurements(problem, optimizer, tight);
  EXPECT_EQ(tight.getBlockCount(), 2u);
}
