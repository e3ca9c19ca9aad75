// The edge pose optimisation sizes its memory before the first iteration:
// the iterations themselves must not allocate. This program counts every
// call of the global operator new and compares runs of 2 and 12 iterations
// of the same problem in every six-parameter mode.
#include <gtest/gtest.h>

#include <deque>

#include "../EdgeTestScene.h"
#include "EdgeTracker/KRVEdgePoseOptimizer.h"
#include "TestSupport/KRVTestCountingAllocator.h"

using namespace KRV;

namespace {

/// Allocations of one optimisation of `iterations` iterations (every one
/// taken: no stop on small changes, no limit on failures).
long allocationsOf(uint32_t mode, uint32_t iterations) {
  const EuclideanTransform truth = EdgeTest::cubePose();
  std::deque<LineControlPointCorrespondency> points = EdgeTest::cubeControlPoints();
  EdgeTest::plantHypotheses(points, truth, 6.0);
  PoseLMOptimizer::EdgeTracking::EuclideanInput input;
  input.intrinsics = {EdgeTest::intrinsics640()};
  input.correspondences = {EdgeTest::pointersTo(points)};
  input.cameraTransforms = {EuclideanTransform::identity()};
  input.pose = EdgeTest::pose(0.52, -0.58, 0.11, 0.003, -0.002, 0.504);
  LMOptimizerSettingsT<1> settings = EdgeTest::edgePreset();
  settings.maxLMIter = iterations;
  settings.minErrDiff = 0.0;
  settings.minParameterUpdateRatio = 0.0;
  settings.maxFailureCnt = 1000;
  const long before = KRV::Testing::allocationCount.load();
  const auto result = PoseLMOptimizer::EdgeTracking::optimizeEuclidean(input, settings, mode, false);
  const long count = KRV::Testing::allocationCount.load() - before;
  EXPECT_TRUE(result.pose.isValid()) << "mode " << mode;
  return count;
}

}  // namespace

TEST(EdgePoseOptimizerAllocation, IterationsDoNotAllocate) {
  for (uint32_t mode : {0u, 4u}) {
    SCOPED_TRACE(mode);
    const long few = allocationsOf(mode, 2);
    const long many = allocationsOf(mode, 12);
    EXPECT_GT(few, 0) << "the set-up allocates, so the count works";
    EXPECT_EQ(many, few);
  }
}
