// The whole-history rigid adjustment against Ceres on the same residuals and
// starts (dense Schur, frame poses eliminated first, one thread): equal
// final cost and equal poses. Built only where Ceres is installed.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include "SBA/KRVSparseLMOptimizer.h"
#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"
#include "MarkerBATestScene.h"

using namespace KRV;
using namespace MarkerBATest;

namespace {

struct CornerCost {
  double X, Y, Z, u, v;
  template <typename T>
  bool operator()(const T* marker, const T* camera, T* residual) const {
    const T P[3] = {T(X), T(Y), T(Z)};
    T w[3], c[3];
    ceres::AngleAxisRotatePoint(marker, P, w);
    for (int i = 0; i < 3; ++i) w[i] += marker[3 + i];
    ceres::AngleAxisRotatePoint(camera, w, c);
    for (int i = 0; i < 3; ++i) c[i] += camera[3 + i];
    residual[0] = T(u) - (T(600.0) * c[0] / c[2] + T(320.0));
    residual[1] = T(v) - (T(600.0) * c[1] / c[2] + T(240.0));
    return true;
  }
};

std::array<double, 6> angleAxis(const std::vector<double>& block) {
  double columnMajor[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) columnMajor[3 * c + r] = block[std::size_t(3 * r + c)];
  std::array<double, 6> p{};
  ceres::RotationMatrixToAngleAxis(columnMajor, p.data());
  for (int i = 0; i < 3; ++i) p[std::size_t(3 + i)] = block[std::size_t(9 + i)];
  return p;
}

Eigen::Matrix3d matrix(const std::array<double, 6>& p) {
  double columnMajor[9];
  ceres::AngleAxisToRotationMatrix(p.data(), columnMajor);
  Eigen::Matrix3d R;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) R(r, c) = columnMajor[3 * c + r];
  return R;
}

}  // namespace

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

  std::vector<std::array<double, 6>> markers, cameras;
  for (const auto& b : start.paramsA) markers.push_back(angleAxis(b));
  for (const auto& b : start.paramsB) cameras.push_back(angleAxis(b));
  ceres::Problem p;
  for (std::size_t k = 0; k < start.measurements.size(); ++k) {
    const auto& X = start.paramsC[start.indexC[k]];
    p.AddResidualBlock(new ceres::AutoDiffCostFunction<CornerCost, 2, 6, 6>(
                           new CornerCost{X[0], X[1], X[2], start.measurements[k][0], start.measurements[k][1]}),
                       nullptr, markers[start.indexA[k]].data(), cameras[start.indexB[k]].data());
  }
  for (std::size_t a = markers.size() - std::size_t(start.iNbA_Anch); a < markers.size(); ++a)
    p.SetParameterBlockConstant(markers[a].data());
  auto ordering = std::make_shared<ceres::ParameterBlockOrdering>();
  for (auto& c : cameras) ordering->AddElementToGroup(c.data(), 0);
  for (auto& m : markers) ordering->AddElementToGroup(m.data(), 1);
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_SCHUR;
  options.linear_solver_ordering = ordering;
  options.num_threads = 1;
  options.function_tolerance = 1e-12;
  options.logging_type = ceres::SILENT;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &p, &summary);
  ASSERT_TRUE(summary.IsSolutionUsable());

  const double ceresMean = 2.0 * summary.final_cost / double(start.measurements.size());
  EXPECT_NEAR(opt.meanError, ceresMean, 1e-6 * ceresMean);
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const auto& b = model.paramsA[i];
    Eigen::Matrix3d R;
    for (int k = 0; k < 9; ++k) R(k / 3, k % 3) = b[std::size_t(k)];
    EXPECT_LT(angleDeg(R, matrix(markers[i])), 0.005) << i;
    EXPECT_LT((Eigen::Vector3d(b[9], b[10], b[11]) -
               Eigen::Vector3d(markers[i][3], markers[i][4], markers[i][5])).norm(), 5e-5)
        << i;
  }
  for (std::size_t f = 0; f < cameras.size(); ++f) {
    const auto& b = model.paramsB[f];
    Eigen::Matrix3d R;
    for (int k = 0; k < 9; ++k) R(k / 3, k % 3) = b[std::size_t(k)];
    EXPECT_LT(angleDeg(R, matrix(cameras[f])), 0.005) << f;
    EXPECT_LT((Eigen::Vector3d(b[9], b[10], b[11]) -
               Eigen::Vector3d(cameras[f][3], cameras[f][4], cameras[f][5])).norm(), 1e-4)
        << f;
  }
}
