// The whole-history rigid adjustment and the three-camera rig calibration
// against Ceres on the same residuals and starts (dense Schur, frame poses
// eliminated first, one thread): equal final cost and equal poses. Built
// only where Ceres is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <vector>

#include "SBA/KRVSparseLMOptimizer.h"
#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"
#include "MarkerBATestScene.h"
#include "MarkerCeresReference.h"
#include "RigCeresReference.h"
#include "RigPipelineScene.h"
#include "SfMTestProblem.h"

using namespace KRV;
using namespace MarkerBATest;

TEST(MarkerBACeresParity, WholeHistoryRigid) {
  SceneOptions o;
  Scene s = makeScene(o);
  SLMOMMarkerBAExtrOnly model;
  model.setSFHData(s.history, true);
  const SLMOMMarkerBAExtrOnly start = model;

  SparseLMOptimizer opt;
  opt.MaxFailureCnt = 15;
  opt.UseSparseMult = true;
  opt.MinErrDiff = 1e-12;
  opt.setRobustifier(0);
  opt.model = &model;
  const int32_t status = opt.LMOptimize();
  ASSERT_TRUE(status >= 1 && status <= 3) << status;

  ceres::Solver::Summary summary;
  MarkerBABench::CeresSolution solution;
  ASSERT_TRUE(MarkerBABench::solveWithCeres(start, summary, &solution, 1e-12)) << summary.message;
  const auto& markers = solution.markers;
  const auto& cameras = solution.cameras;

  const double ceresMean = 2.0 * summary.final_cost / double(start.measurements.size());
  EXPECT_NEAR(opt.meanError, ceresMean, 1e-6 * ceresMean);
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const auto& b = model.paramsA[i];
    Eigen::Matrix3d R;
    for (int k = 0; k < 9; ++k) R(k / 3, k % 3) = b[std::size_t(k)];
    EXPECT_LT(angleDeg(R, MarkerBABench::rotationMatrix(markers[i])), 0.005) << i;
    EXPECT_LT((Eigen::Vector3d(b[9], b[10], b[11]) -
               Eigen::Vector3d(markers[i][3], markers[i][4], markers[i][5])).norm(), 5e-5)
        << i;
  }
  for (std::size_t f = 0; f < cameras.size(); ++f) {
    const auto& b = model.paramsB[f];
    Eigen::Matrix3d R;
    for (int k = 0; k < 9; ++k) R(k / 3, k % 3) = b[std::size_t(k)];
    EXPECT_LT(angleDeg(R, MarkerBABench::rotationMatrix(cameras[f])), 0.005) << f;
    EXPECT_LT((Eigen::Vector3d(b[9], b[10], b[11]) -
               Eigen::Vector3d(cameras[f][3], cameras[f][4], cameras[f][5])).norm(), 1e-4)
        << f;
  }
}

// The rig of three cameras with lens distortion, 30 board poses of 88
// corners with 0.2 px noise, recorded through the pose, camera and history
// actions; all intrinsics free: the action's optimiser settings and Ceres
// from the starts the set-up wrote reach the same minimum.
TEST(RigCeresParity, ThreeCameraRigWithFreeIntrinsics) {
  const RigTest::RigPipelineScene s(30);
  SLMOM2StereoCalibration model;
  model.setSFHData(s.histories, false);
  const RigBench::RigStart start(model);
  RigBench::configureOptimiser(model);
  const int32_t code = model.LMOptimize();
  ASSERT_TRUE(code >= 1 && code <= 3) << code;

  ceres::Solver::Summary summary;
  RigBench::RigSolution solution;
  ASSERT_TRUE(RigBench::solveWithCeres(model, start, summary, solution, 1e-14)) << summary.message;
  const double ceresRms = std::sqrt(2.0 * summary.final_cost / double(model.measurements.size()));
  const double rms = std::sqrt(model.finalMeanError);
  EXPECT_NEAR(rms, ceresRms, 1e-4);
  EXPECT_NEAR(rms, 0.28, 0.03);
  ASSERT_EQ(model.firstGroup.size(), 3u);
  double worstAngle = 0, worstShift = 0, worstFocal = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    const double* v = model.firstGroup[c]->getValuesConst();
    if (c > 0) {
      Eigen::Matrix3d R;
      for (int k = 0; k < 9; ++k) R(k / 3, k % 3) = v[k];
      const double angle = angleDeg(R, RigBench::rotationMatrix(solution.rel[c]));
      const double shift = (Eigen::Vector3d(v[9], v[10], v[11]) -
                            Eigen::Vector3d(solution.rel[c][3], solution.rel[c][4], solution.rel[c][5]))
                               .norm();
      EXPECT_LT(angle, 0.001) << c;
      EXPECT_LT(shift, 1e-5) << c;
      worstAngle = std::max(worstAngle, angle);
      worstShift = std::max(worstShift, shift);
    }
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(v[12 + k], solution.K[c][std::size_t(k)], 1e-3) << "camera " << c << " value " << k;
      worstFocal = std::max(worstFocal, std::abs(v[12 + k] - solution.K[c][std::size_t(k)]));
    }
    // The distortion moves a corner at the image border (r about 0.3) by
    // its difference times fx r^n: 1e-5 keeps that below 1e-3 px.
    for (int k = 4; k < 9; ++k)
      EXPECT_NEAR(v[12 + k], solution.K[c][std::size_t(k)], 1e-5) << "camera " << c << " value " << k;
  }
  std::cout << "rig against Ceres: RMS " << rms << " / " << ceresRms << " px, stop code " << code << ", Ceres "
            << summary.num_successful_steps + summary.num_unsuccessful_steps << " iterations; worst differences "
            << worstAngle << " deg, " << 1000 * worstShift << " mm, " << worstFocal << " px" << std::endl;
}

namespace {

// A point seen by a camera (angle-axis and translation), with the model's
// intrinsics (fx, cx, cy, fy).
struct SfMCost {
  double u, v, fx, cx, cy, fy;
  template <typename T>
  bool operator()(const T* camera, const T* point, T* residual) const {
    T P[3];
    ceres::AngleAxisRotatePoint(camera, point, P);
    for (int i = 0; i < 3; ++i) P[i] += camera[3 + i];
    residual[0] = T(u) - (T(fx) * P[0] / P[2] + T(cx));
    residual[1] = T(v) - (T(fy) * P[1] / P[2] + T(cy));
    return true;
  }
};

}  // namespace

// The structure-from-motion model with the gauge regulariser and no camera
// fixed reaches the final cost of Ceres on the same residuals and starts,
// where Ceres holds camera 0 constant (the gauge does not change the cost).
TEST(SfMCeresParity, GaugeRegulariserReachesTheCeresCost) {
  SLMOMBundleAdjustment sfm = structureFromMotionProblem();
  const SLMOMBundleAdjustment start = sfm;
  SparseLMOptimizer opt;
  opt.setRobustifier(0);
  opt.useReducedSystemHook = true;
  opt.MaxLMIter = 100;
  opt.MinErrDiff = 1e-14;
  opt.model = &sfm;
  const int32_t status = opt.LMOptimize();
  ASSERT_TRUE(status >= 1 && status <= 3) << status;

  std::vector<std::array<double, 6>> cameras;
  for (const auto& a : start.paramsA) cameras.push_back(MarkerBABench::angleAxis(a));
  std::vector<std::array<double, 3>> points;
  for (const auto& b : start.paramsB) points.push_back({b[0], b[1], b[2]});
  const auto& c = start.paramsC[0];
  ceres::Problem problem;
  for (std::size_t m = 0; m < start.measurements.size(); ++m)
    problem.AddResidualBlock(new ceres::AutoDiffCostFunction<SfMCost, 2, 6, 3>(new SfMCost{
                                 start.measurements[m][0], start.measurements[m][1], c[0], c[1], c[2], c[3]}),
                             nullptr, cameras[start.indexA[m]].data(), points[start.indexB[m]].data());
  problem.SetParameterBlockConstant(cameras[0].data());
  auto ordering = std::make_shared<ceres::ParameterBlockOrdering>();
  for (auto& p : points) ordering->AddElementToGroup(p.data(), 0);
  for (auto& a : cameras) ordering->AddElementToGroup(a.data(), 1);
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_SCHUR;
  options.linear_solver_ordering = ordering;
  options.num_threads = 1;
  options.max_num_iterations = 200;
  options.function_tolerance = 1e-15;
  options.gradient_tolerance = 1e-15;
  options.parameter_tolerance = 1e-15;
  options.logging_type = ceres::SILENT;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  ASSERT_TRUE(summary.IsSolutionUsable()) << summary.message;
  const double ceresMean = 2.0 * summary.final_cost / double(start.measurements.size());
  EXPECT_NEAR(opt.meanError, ceresMean, 1e-6 * ceresMean);
  std::cout << "structure from motion: mean squared error " << opt.meanError << " / Ceres " << ceresMean
            << " px^2, status " << status << std::endl;
}
