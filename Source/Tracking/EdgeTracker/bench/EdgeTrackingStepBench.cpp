// One edge-tracking step on a prepared 640 x 480 frame (400 control points,
// search half length 30: project, select, search, six-parameter optimisation,
// validation; no rendering) next to one call of OpenCV's RAPID tracker with
// 400 search lines of length 30 on the same frame.
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/rapid.hpp>

#include "../tests/EdgeTestScene.h"
#include "EdgeTracker/KRVControlPointLists.h"
#include "EdgeTracker/KRVEdgePoseOptimizer.h"
#include "EdgeTracker/KRVEdgeTrackingValidator.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"
#include "LMOptimization/KRVMEstimator.h"

using namespace KRV;

namespace {

// Members initialise in declaration order, and `image` is rendered from `truth`, so `truth` must
// stay declared before it. `start` is off by a few hundredths of a radian and about 3 mm per axis,
// which leaves the tracking step something to correct.
struct Frame {
  EuclideanTransform truth = EdgeTest::pose(0.3, -0.25, 0.2, 0.01, -0.005, 0.5);
  EuclideanTransform start = EdgeTest::pose(0.33, -0.22, 0.21, 0.013, -0.008, 0.503);
  ImageGREY image = EdgeTest::renderPlate(truth);
};

// The static is built on the first call and then shared, so both benchmarks read the same pixels
// and rendering stays outside the timed loops.
const Frame& frame() {
  static const Frame f;
  return f;
}

using EdgeTest::edgePreset;

void BM_EdgeTrackingStep(benchmark::State& state) {
  cv::setNumThreads(1);
  const Frame& f = frame();
  std::deque<LineControlPointCorrespondency> points = EdgeTest::plateEdges(0.0012);  // 400 points
  // The list holds pointers into `points`, so the deque must outlive it and must not lose elements
  // during the loop.
  const LineControlPointList all = EdgeTest::pointersTo(points);
  LineHypothesisGenerator::Settings search;
  search.gradientThreshold = 20.0f;
  search.thresholdTolerance = 0.2f;
  search.subPixelPeaks = true;
  const LMOptimizerSettingsT<1> settings = edgePreset();
  EdgeTrackingValidator::Settings validation;
  validation.gradientThreshold = 3.0;
  validation.maxAngle = 0.5;
  validation.minQuality = 0.5;
  validation.minNumOfCorresp = 20;
  validation.minNumOfCorrespWithHypoth = 5;
  validation.minDistributionRatio = 0.05;
  validation.edgeFilter = 1;
  PoseLMOptimizer::EdgeTracking::EuclideanInput input;
  input.intrinsics = {EdgeTest::intrinsics640()};
  input.cameraTransforms = {EuclideanTransform::identity()};
  for (auto _ : state) {
    // Each iteration goes back to `f.start`, here and in `input.pose` below. Continuing from the
    // last result would time an almost converged problem instead.
    Camera camera(EdgeTest::intrinsics640(), f.start);
    projectControlPoints(camera, all);
    const auto selected = clearAndSelectControlPoints({all}, {&f.image}, 400, 1, 0.0625);
    LineHypothesisGenerator::generateHypotheses(f.image, selected[0], search);
    // The optimiser gets just the points for which the search found something, while the validator
    // further down gets the whole selection, misses included.
    input.correspondences = {selectCorrespondencesWithHypotheses(selected[0])};
    input.pose = f.start;
    const auto result = PoseLMOptimizer::EdgeTracking::optimizeEuclidean(input, settings, 0, false);
    Camera optimised(EdgeTest::intrinsics640(), result.pose);
    EdgeTrackingValidationResult v = EdgeTrackingValidator::process(f.image, optimised, selected[0], validation);
    benchmark::DoNotOptimize(v.isValid(validation));
  }
}

void BM_EdgeTrackingStep_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  const Frame& f = frame();
  const double h = EdgeTest::kHalfSide;
  const float s = float(h);
  const std::vector<cv::Point3f> corners{{-s, -s, 0}, {s, -s, 0}, {s, s, 0}, {-s, s, 0}};
  // Wound so that the face towards the camera is the front face.
  const std::vector<cv::Vec3i> triangles{{0, 2, 1}, {0, 3, 2}};
  // OpenCV puts pixel centres at integer coordinates.
  const cv::Matx33d K(600, 0, 319.5, 0, 600, 239.5, 0, 0, 1);
  // This constructor wraps the existing pixels without copying them. It takes a non-const pointer,
  // hence the cast. The static frame keeps the memory alive.
  const cv::Mat image(480, 640, CV_8UC1, const_cast<PixelGREY*>(f.image.getPixels()));
  const auto R = f.start.getRotationMatrix();
  const cv::Matx33d Rm(R(0, 0), R(0, 1), R(0, 2), R(1, 0), R(1, 1), R(1, 2), R(2, 0), R(2, 1), R(2, 2));
  cv::Vec3d startRotation;
  cv::Rodrigues(Rm, startRotation);
  const auto t = f.start.getTranslation();
  for (auto _ : state) {
    // `rapid` refines `rvec` and `tvec` in place, so both are set back to the start pose before
    // each call.
    cv::Vec3d rvec = startRotation, tvec(t[0], t[1], t[2]);
    benchmark::DoNotOptimize(cv::rapid::rapid(image, 400, 30, corners, triangles, K, rvec, tvec));
  }
}

}  // namespace

BENCHMARK(BM_EdgeTrackingStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdgeTrackingStep_Reference)->Unit(benchmark::kMillisecond);
