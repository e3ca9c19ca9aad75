// The three-camera rig calibration (intrinsics with distortion and relative
// poses, 30 board poses of 88 corners, 0.2 px noise) by the sparse optimiser
// with line search and the action's settings, next to Ceres with its dense
// Schur solver on the same residuals from the same starts (read from the
// model after its set-up), the board poses eliminated first, one thread.
#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <vector>

#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include "KwBenchBrief.h"
#include "../tests/RigTestScene.h"

using namespace KRV;

namespace {

const RigTest::RigScene& scene() {
  static const RigTest::RigScene s(3, kw::benchSize(30, 8));
  return s;
}

void configure(SLMOM2StereoCalibration& model) {
  model.DampFacRatio = 3.0;
  model.DampFacIncr = 2.0;
  model.MaxFailureCnt = 15;
  model.MaxLMIter = 50;
  model.InitDampFac = 1e-4;
  model.MinErrDiff = 1e-12;
  model.Verbose = false;
  model.robustifier = std::shared_ptr<MEstimator<2>>(MEstimator<2>::makeEstimator(0));
  model.robustifier->useExactHessian = false;
}

void BM_StereoCalibration(benchmark::State& state) {
  for (auto _ : state) {
    SLMOM2StereoCalibration model;
    model.setSFHData(scene().histories, false);
    configure(model);
    const int32_t code = model.LMOptimize();
    if (code < 1 || code > 3) {
      state.SkipWithError("the optimiser did not converge");
      break;
    }
    state.counters["meanError"] = model.finalMeanError;
  }
}

// rel: angle-axis and translation of the camera relative to camera 0 (zero
// for camera 0); K: fx, fy, cx, cy, k1, k2, p1, p2, k3; frame: the board in
// camera 0.
struct CornerCost {
  double X, Y, Z, u, v;
  template <typename T>
  bool project(const T* rel, const T* K, const T* frame, T* residual) const {
    const T P[3] = {T(X), T(Y), T(Z)};
    T y[3], z[3];
    ceres::AngleAxisRotatePoint(frame, P, y);
    for (int i = 0; i < 3; ++i) y[i] += frame[3 + i];
    if (rel) {
      ceres::AngleAxisRotatePoint(rel, y, z);
      for (int i = 0; i < 3; ++i) z[i] += rel[3 + i];
    } else {
      for (int i = 0; i < 3; ++i) z[i] = y[i];
    }
    const T x = z[0] / z[2], w = z[1] / z[2], r = x * x + w * w;
    const T g = T(1.0) + K[4] * r + K[5] * r * r + K[8] * r * r * r;
    residual[0] = T(u) - (K[0] * (x * g + T(2.0) * K[6] * x * w + K[7] * (T(3.0) * x * x + w * w)) + K[2]);
    residual[1] = T(v) - (K[1] * (w * g + K[6] * (T(3.0) * w * w + x * x) + T(2.0) * K[7] * x * w) + K[3]);
    return true;
  }
};
struct ReferenceCost : CornerCost {
  template <typename T>
  bool operator()(const T* K, const T* frame, T* residual) const {
    return project<T>(nullptr, K, frame, residual);
  }
};
struct OtherCost : CornerCost {
  template <typename T>
  bool operator()(const T* rel, const T* K, const T* frame, T* residual) const {
    return project(rel, K, frame, residual);
  }
};

std::array<double, 6> angleAxis(const double* block) {
  double columnMajor[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) columnMajor[3 * c + r] = block[3 * r + c];
  std::array<double, 6> p{};
  ceres::RotationMatrixToAngleAxis(columnMajor, p.data());
  for (int i = 0; i < 3; ++i) p[std::size_t(3 + i)] = block[9 + i];
  return p;
}

void BM_StereoCalibration_Reference(benchmark::State& state) {
  SLMOM2StereoCalibration model;
  model.setSFHData(scene().histories, false);
  std::vector<std::array<double, 6>> startRel;
  std::vector<std::array<double, 9>> startK;
  std::map<const OptimizationParameter*, std::size_t> cameraIndex, frameIndex;
  for (std::size_t c = 0; c < model.firstGroup.size(); ++c) {
    const double* v = model.firstGroup[c]->getValuesConst();
    startRel.push_back(angleAxis(v));
    std::array<double, 9> K{};
    for (int k = 0; k < 9; ++k) K[std::size_t(k)] = v[12 + k];
    startK.push_back(K);
    cameraIndex[model.firstGroup[c].get()] = c;
  }
  std::vector<std::array<double, 6>> startFrames;
  for (std::size_t f = 0; f < model.secondGroup.size(); ++f) {
    startFrames.push_back(angleAxis(model.secondGroup[f]->getValuesConst()));
    frameIndex[model.secondGroup[f].get()] = f;
  }
  for (auto _ : state) {
    auto rel = startRel;
    auto K = startK;
    auto frames = startFrames;
    ceres::Problem p;
    for (const auto& m : model.measurements) {
      const std::size_t c = cameraIndex.at(m->getParameter1().get());
      const std::size_t f = frameIndex.at(m->getParameter2().get());
      const double* X = static_cast<const double*>(m->getData()[0]);
      const double* uv = m->getSelectedCandidate();
      CornerCost base{X[0], X[1], X[2], uv[0], uv[1]};
      if (c == 0)
        p.AddResidualBlock(new ceres::AutoDiffCostFunction<ReferenceCost, 2, 9, 6>(new ReferenceCost{base}), nullptr,
                           K[0].data(), frames[f].data());
      else
        p.AddResidualBlock(new ceres::AutoDiffCostFunction<OtherCost, 2, 6, 9, 6>(new OtherCost{base}), nullptr,
                           rel[c].data(), K[c].data(), frames[f].data());
    }
    auto ordering = std::make_shared<ceres::ParameterBlockOrdering>();
    for (auto& f : frames) ordering->AddElementToGroup(f.data(), 0);
    for (std::size_t c = 0; c < K.size(); ++c) {
      ordering->AddElementToGroup(K[c].data(), 1);
      if (c > 0) ordering->AddElementToGroup(rel[c].data(), 1);
    }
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
    state.counters["meanError"] = 2.0 * summary.final_cost / double(model.measurements.size());
  }
}

}  // namespace

BENCHMARK(BM_StereoCalibration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoCalibration_Reference)->Unit(benchmark::kMillisecond);
