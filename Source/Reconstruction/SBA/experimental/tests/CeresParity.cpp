// The whole-history rigid adjustment against Ceres on the same residuals and
// starts (dense Schur, frame poses eliminated first, one thread): equal
// final cost and equal poses. Built only where Ceres is installed.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "SBA/KRVSparseLMOptimizer.h"
#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"
#include "MarkerBATestScene.h"
#include "MarkerCeresReference.h"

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
