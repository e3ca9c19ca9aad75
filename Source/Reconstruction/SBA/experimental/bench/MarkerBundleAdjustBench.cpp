// The whole-history marker adjustment (rigid markers and frame cameras, one
// marker fixed, 9 markers seen from 150 frames, 0.3 px noise) by the sparse
// optimiser with the action's settings, next to Ceres with its dense Schur
// solver on the same residuals and starts, the frame poses eliminated first,
// one thread. The counters show the mean squared residual per corner.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include "KwBenchBrief.h"
#include "SBA/KRVSparseLMOptimizer.h"
#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"
#include "../tests/MarkerBATestScene.h"

using namespace KRV;

namespace {

const SLMOMMarkerBAExtrOnly& problem() {
  static const SLMOMMarkerBAExtrOnly model = [] {
    MarkerBATest::SceneOptions o;
    o.frames = kw::benchSize(150, 30);
    MarkerBATest::Scene s = MarkerBATest::makeScene(o);
    SLMOMMarkerBAExtrOnly m;
    m.setSFHData(s.history, true);
    return m;
  }();
  return model;
}

void BM_MarkerBundleAdjust(benchmark::State& state) {
  for (auto _ : state) {
    SLMOMMarkerBAExtrOnly model = problem();
    SparseLMOptimizer o;
    o.MaxFailureCnt = 15;
    o.DampFacRatio = 3.0;
    o.DampFacIncr = 2.0;
    o.UseSparseMult = true;
    o.setRobustifier(0);
    o.model = &model;
    const int32_t status = o.LMOptimize();
    if (status < 1 || status > 3) {
      state.SkipWithError("the optimiser did not converge");
      break;
    }
    state.counters["meanError"] = o.meanError;
  }
}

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

void BM_MarkerBundleAdjust_Reference(benchmark::State& state) {
  const SLMOMMarkerBAExtrOnly& m = problem();
  std::vector<std::array<double, 6>> startMarkers, startCameras;
  for (const auto& b : m.paramsA) startMarkers.push_back(angleAxis(b));
  for (const auto& b : m.paramsB) startCameras.push_back(angleAxis(b));
  for (auto _ : state) {
    auto markers = startMarkers;
    auto cameras = startCameras;
    ceres::Problem p;
    for (std::size_t k = 0; k < m.measurements.size(); ++k) {
      const auto& X = m.paramsC[m.indexC[k]];
      auto* cost = new ceres::AutoDiffCostFunction<CornerCost, 2, 6, 6>(
          new CornerCost{X[0], X[1], X[2], m.measurements[k][0], m.measurements[k][1]});
      p.AddResidualBlock(cost, nullptr, markers[m.indexA[k]].data(), cameras[m.indexB[k]].data());
    }
    // The anchors (FIXED markers) are the last blocks.
    for (std::size_t a = markers.size() - std::size_t(m.iNbA_Anch); a < markers.size(); ++a)
      if (p.HasParameterBlock(markers[a].data())) p.SetParameterBlockConstant(markers[a].data());
    auto ordering = std::make_shared<ceres::ParameterBlockOrdering>();
    for (auto& c : cameras)
      if (p.HasParameterBlock(c.data())) ordering->AddElementToGroup(c.data(), 0);
    for (auto& mk : markers)
      if (p.HasParameterBlock(mk.data())) ordering->AddElementToGroup(mk.data(), 1);
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_SCHUR;
    options.linear_solver_ordering = ordering;
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &p, &summary);
    if (!summary.IsSolutionUsable()) {
      state.SkipWithError(summary.message.c_str());
      break;
    }
    state.counters["iterations"] = double(summary.num_successful_steps + summary.num_unsuccessful_steps);
    state.counters["meanError"] = 2.0 * summary.final_cost / double(m.measurements.size());
  }
}

}  // namespace

BENCHMARK(BM_MarkerBundleAdjust)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerBundleAdjust_Reference)->Unit(benchmark::kMillisecond);
