// The pose parameter functions run in the inner loop of every edge
// optimisation: none of them may allocate. This program counts every call of
// the global operator new while they run.
#include <gtest/gtest.h>

#include <vector>

#include "TrackingFramework/PoseCalculation/KRVPoseParameterFunctions.h"
#include "TestSupport/KRVTestCountingAllocator.h"

using namespace KRV::PoseParameterFunctions;

TEST(PoseParameterFunctionsAllocation, NoFunctionAllocates) {
  double pose[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.1, -0.2, 4.0};
  const double frame[12] = {0, -1, 0, 1, 0, 0, 0, 0, 1, 0.3, 0.1, -0.2};
  const double constraint[12] = {1, 0, 0, 0, 0, -1, 0, 1, 0, 0.2, -0.7, 0.4};
  const double intrinsics[6] = {800.0, 0.5, 320.0, 780.0, 240.0, 1.0};
  const double increment[6] = {0.01, -0.02, 0.03, 0.1, 0.2, -0.1};
  void* others[1] = {const_cast<double*>(constraint)};
  const double* blocks[4] = {pose, intrinsics, frame, constraint};
  const double* directionBlocks[3] = {intrinsics, frame, constraint};
  double out[45];

  const long before = KRV::Testing::allocationCount.load();
  for (int round = 0; round < 100; ++round) {
    updatePose6Dof(increment, pose, others);
    updatePoseCameraCentred(increment, pose, others);
    updateTranslationAlongDirection(increment, pose, others);
    updateTranslationInPlane(increment, pose, others);
    updatePoseAboutAxis(increment, pose, others);
    updatePosePlanarMotion(increment, pose, others);
    poseBlockSquaredSize(pose, out);
    projectionMatrixValues(blocks, out);
    directionImageValues(directionBlocks, out);
    planeTranslationImageValues(directionBlocks, out);
    projectionDerivatives6Dof(blocks, out);
    projectionDerivativesCameraCentred(blocks, out);
    projectionDerivativesAboutAxis(blocks, out);
    projectionDerivativesPlanarMotion(blocks, out);
  }
  EXPECT_EQ(KRV::Testing::allocationCount.load() - before, 0);
  // The counter does count: a vector allocates.
  std::vector<double>* probe = new std::vector<double>(4);
  delete probe;
  EXPECT_GE(KRV::Testing::allocationCount.load() - before, 2);
}
