// A camera calibration (intrinsics with five distortion coefficients, 30
// board poses, 54 corners each, 0.3 px noise) solved to convergence by the
// sparse optimiser (damped, its default stopping tests), next to Ceres with
// its dense Schur solver and default tolerances on the same residuals, the
// poses eliminated. Both reach the same minimum; the counter shows its mean
// squared residual per corner.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include "KwBenchBrief.h"
#include "SBA/KRVSparseLMOptimizer.h"
#include "../tests/SparseLMTestModels.h"

using namespace KRV;

namespace {

constexpr int kIterations = 100;

const SBATest::PinholeScene& scene() {
  static const SBATest::PinholeScene s(kw::benchSize(30, 6), 0.3);
  return s;
}

void BM_SparseLMCalibration(benchmark::State& state) {
  const SBATest::PinholeScene& s = scene();
  for (auto _ : state) {
    SBATest::PinholeModel model = s.model;
    SparseLMOptimizer o;
    o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
    o.MaxLMIter = kIterations;
    o.model = &model;
    const int32_t status = o.LMOptimize();
    if (status < 1 || status > 3) {
      state.SkipWithError("the optimiser did not converge");
      break;
    }
    // Assigned, not passed to DoNotOptimize: its register constraint
    // garbles doubles with this compiler.
    state.counters["meanError"] = o.meanError;
  }
}

/// The same projection: the pose as angle-axis rotation and translation,
/// the pinhole with radial and tangential distortion.
struct CornerCost {
  double X, Y, u, v;
  template <typename T>
  bool operator()(const T* camera, const T* pose, T* residual) const {
    const T P[3] = {T(X), T(Y), T(0.0)};
    T c[3];
    ceres::AngleAxisRotatePoint(pose, P, c);
    for (int i = 0; i < 3; ++i) c[i] += pose[3 + i];
    const T x = c[0] / c[2], y = c[1] / c[2];
    const T r2 = x * x + y * y;
    const T f = T(1.0) + camera[4] * r2 + camera[5] * r2 * r2 + camera[8] * r2 * r2 * r2;
    const T xd = x * f + T(2.0) * camera[6] * x * y + camera[7] * (r2 + T(2.0) * x * x);
    const T yd = y * f + camera[6] * (r2 + T(2.0) * y * y) + T(2.0) * camera[7] * x * y;
    residual[0] = T(u) - (camera[0] * xd + camera[2]);
    residual[1] = T(v) - (camera[1] * yd + camera[3]);
    return true;
  }
};

void BM_SparseLMCalibration_Reference(benchmark::State& state) {
  const SBATest::PinholeScene& s = scene();
  const SBATest::PinholeModel& m = s.model;
  std::vector<std::array<double, 6>> startPoses;
  for (const auto& pose : m.paramsB) {
    double columnMajor[9];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) columnMajor[3 * c + r] = pose[std::size_t(3 * r + c)];
    std::array<double, 6> p{};
    ceres::RotationMatrixToAngleAxis(columnMajor, p.data());
    for (int i = 0; i < 3; ++i) p[std::size_t(3 + i)] = pose[std::size_t(9 + i)];
    startPoses.push_back(p);
  }
  for (auto _ : state) {
    std::array<double, 9> camera{};
    std::copy(m.paramsA[0].begin(), m.paramsA[0].end(), camera.begin());
    std::vector<std::array<double, 6>> poses = startPoses;
    ceres::Problem problem;
    for (std::size_t k = 0; k < m.measurements.size(); ++k) {
      const auto& P = m.paramsC[m.indexC[k]];
      auto* cost = new ceres::AutoDiffCostFunction<CornerCost, 2, 9, 6>(
          new CornerCost{P[0], P[1], m.measurements[k][0], m.measurements[k][1]});
      problem.AddResidualBlock(cost, nullptr, camera.data(), poses[m.indexB[k]].data());
    }
    auto ordering = std::make_shared<ceres::ParameterBlockOrdering>();
    for (auto& pose : poses) ordering->AddElementToGroup(pose.data(), 0);
    ordering->AddElementToGroup(camera.data(), 1);
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_SCHUR;
    options.linear_solver_ordering = ordering;
    options.max_num_iterations = kIterations;
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    if (!summary.IsSolutionUsable()) {
      state.SkipWithError(summary.message.c_str());
      break;
    }
    state.counters["iterations"] = double(summary.num_successful_steps + summary.num_unsuccessful_steps);
    state.counters["meanError"] = 2.0 * summary.final_cost / double(m.measurements.size());
  }
}

}  // namespace

BENCHMARK(BM_SparseLMCalibration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparseLMCalibration_Reference)->Unit(benchmark::kMillisecond);
