// One edge-tracking step end to end on a synthetic camera image, the plate
// of the shared fixtures: its edges as control points are projected,
// selected, searched, the pose is optimised and then validated.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "EdgeTestScene.h"
#include "EdgeTracker/KRVControlPointLists.h"
#include "EdgeTracker/KRVEdgePoseOptimizer.h"
#include "EdgeTracker/KRVEdgeTrackingValidator.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"
#include "LMOptimization/KRVMEstimator.h"

using namespace KRV;

namespace {

using EdgeTest::edgePreset;
using EdgeTest::validationSettings;

// Up to five search-and-optimise iterations from `start`; the validation of
// the final pose.
std::pair<EuclideanTransform, bool> track(const ImageGREY& image, EuclideanTransform pose) {
  // The lists below hold pointers into this deque, so it must live until the validation at the end
  // has run.
  std::deque<LineControlPointCorrespondency> points = EdgeTest::plateEdges();
  const LineControlPointList all = EdgeTest::pointersTo(points);
  LineHypothesisGenerator::Settings search;
  // Relative to the image height of 480 this is 30 samples to each side of a point.
  search.searchLengthRelative = 0.0625f;
  search.gradientThreshold = 20.0f;
  search.thresholdTolerance = 0.2f;
  search.subPixelPeaks = true;
  for (int iteration = 0; iteration < 5; ++iteration) {
    Camera camera(EdgeTest::intrinsics640(), pose);
    // The pose changes in each iteration, so image points and directions must be projected again
    // before selection and search use them.
    projectControlPoints(camera, all);
    // This also drops the hypotheses of the previous iteration. The border of 0.0625 * 480 = 30
    // pixels keeps points away from the image edge.
    const auto selected = clearAndSelectControlPoints({all}, {&image}, 400, 1, 0.0625);
    LineHypothesisGenerator::generateHypotheses(image, selected[0], search);
    PoseLMOptimizer::EdgeTracking::EuclideanInput input;
    input.intrinsics = {EdgeTest::intrinsics640()};
    // Points whose search found no edge are left out of the optimiser's input.
    input.correspondences = {selectCorrespondencesWithHypotheses(selected[0])};
    input.cameraTransforms = {EuclideanTransform::identity()};
    input.pose = pose;
    const auto result = PoseLMOptimizer::EdgeTracking::optimizeEuclidean(input, edgePreset(), 0, false);
    // A failed optimisation keeps the last valid pose, which is then validated.
    if (!result.pose.isValid()) break;
    pose = result.pose;
  }
  // All points are validated, not just the selected ones. They still carry the hypotheses of the
  // last search.
  EdgeTrackingViewData view{std::make_shared<ImageGREY>(image), EdgeTest::intrinsics640(),
                            EuclideanTransform::identity(), all};
  auto results = EdgeTrackingValidator::processViews(pose, {view}, validationSettings());
  return {pose, results[0].isValid(validationSettings())};
}

EuclideanTransform offset(const EuclideanTransform& truth, double metres, double radians, double turn) {
  const double c = std::cos(turn), s = std::sin(turn);
  // The translation (s, -0.6c, 0.8c) has length 1 before scaling, as 0.36 + 0.64 = 1, so each turn
  // moves the pose by exactly the given metres.
  const EuclideanTransform delta =
      EdgeTest::pose(radians * c, radians * s, 0.0, metres * s, -metres * c * 0.6, metres * c * 0.8);
  EuclideanTransform start = truth;
  // Rotation and translation are changed separately, so the added rotation does not swing the
  // translation and enlarge the distance.
  start.setRotation((delta.getRotation() * truth.getRotation()).normalized());
  start.setTranslation(truth.getTranslation() + delta.getTranslation());
  return start;
}

}  // namespace

TEST(EdgeTrackingStep, RecoversAPerturbedPoseAndValidatesIt) {
  const EuclideanTransform truth = EdgeTest::pose(0.3, -0.25, 0.2, 0.01, -0.005, 0.5);
  const ImageGREY image = EdgeTest::renderPlate(truth);
  const double degree = M_PI / 180.0;
  // The turns are about 120 degrees apart, so the start errors point in clearly different
  // directions.
  for (double turn : {0.0, 2.1, 4.2}) {
    const auto [pose, valid] = track(image, offset(truth, 0.005, 3.0 * degree, turn));
    EXPECT_LT(EdgeTest::translationDistance(pose, truth), 0.003) << turn;
    EXPECT_LT(EdgeTest::rotationDistance(pose, truth), 0.5 * degree) << turn;
    EXPECT_TRUE(valid) << turn;
  }
  // A pose 20 mm and 5 degrees off does not validate.
  EdgeTrackingViewData view{std::make_shared<ImageGREY>(image), EdgeTest::intrinsics640(),
                            EuclideanTransform::identity(), {}};
  std::deque<LineControlPointCorrespondency> points = EdgeTest::plateEdges();
  view.controlPoints = EdgeTest::pointersTo(points);
  // A default hypothesis makes each point count as one with hypotheses, since no search has run on
  // them here.
  for (auto& p : points) p.hypotheses().push_back({});
  auto far = EdgeTrackingValidator::processViews(offset(truth, 0.02, 5.0 * degree, 1.0), {view}, validationSettings());
  EXPECT_FALSE(far[0].isValid(validationSettings()));
}
