#pragma once

// Ceres Solver on the rig calibration problem as `SLMOM2StereoCalibration`
// holds it after `setSFHData`: per camera its pose relative to camera 0
// (angle-axis and translation; none for camera 0) and its intrinsics
// (fx, fy, cx, cy, k1, k2, p1, p2, k3 in pixels), per exposure the board
// pose in camera 0, the same corners and starts; the board poses
// eliminated first, dense Schur, one thread, automatic derivatives.

#include <array>
#include <map>
#include <memory>
#include <vector>

#include <Eigen/Core>
#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include "CeresPoseBlocks.h"

#include "experimental/KRVSLMOM2StereoCalibration.h"

namespace RigBench {

using CeresPoseBlocks::angleAxis;
using CeresPoseBlocks::rotationMatrix;

// rel: the camera relative to camera 0 (null for camera 0); K: the
// intrinsics; frame: the board in camera 0.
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

/// The calibration action's optimiser settings, as the benchmark and the
/// parity test run the model.
inline void configureOptimiser(KRV::SLMOM2StereoCalibration& model) {
  model.DampFacRatio = 3.0;
  model.DampFacIncr = 2.0;
  model.MaxFailureCnt = 15;
  model.MaxLMIter = 50;
  model.InitDampFac = 1e-4;
  model.MinErrDiff = 1e-12;
  model.Verbose = false;
  model.robustifier = std::shared_ptr<KRV::MEstimator<2>>(KRV::MEstimator<2>::makeEstimator(0));
  model.robustifier->useExactHessian = false;
}

/// The problem's starts, read from a model after its set-up.
struct RigStart {
  std::vector<std::array<double, 6>> rel, frames;
  std::vector<std::array<double, 9>> K;
  std::map<const KRV::OptimizationParameter*, std::size_t> cameraIndex, frameIndex;

  explicit RigStart(const KRV::SLMOM2StereoCalibration& model) {
    for (std::size_t c = 0; c < model.firstGroup.size(); ++c) {
      const double* v = model.firstGroup[c]->getValuesConst();
      rel.push_back(angleAxis(v));
      std::array<double, 9> k{};
      for (int i = 0; i < 9; ++i) k[std::size_t(i)] = v[12 + i];
      K.push_back(k);
      cameraIndex[model.firstGroup[c].get()] = c;
    }
    for (std::size_t f = 0; f < model.secondGroup.size(); ++f) {
      frames.push_back(angleAxis(model.secondGroup[f]->getValuesConst()));
      frameIndex[model.secondGroup[f].get()] = f;
    }
  }
};

/// The solved blocks in the model's order: relative camera poses (camera 0
/// left at its start), intrinsics and board poses.
struct RigSolution {
  std::vector<std::array<double, 6>> rel, frames;
  std::vector<std::array<double, 9>> K;
};

/// Solves the model's problem from `start` with least squares; false when
/// Ceres finds no usable solution. The mean squared corner error (the
/// model's `finalMeanError`) is 2 * final_cost / measurements. `tolerance`
/// replaces Ceres's function, gradient and parameter tolerances when > 0.
inline bool solveWithCeres(const KRV::SLMOM2StereoCalibration& model, const RigStart& start,
                           ceres::Solver::Summary& summary, RigSolution& solution, double tolerance = 0.0) {
  solution.rel = start.rel;
  solution.K = start.K;
  solution.frames = start.frames;
  ceres::Problem p;
  for (const auto& m : model.measurements) {
    const std::size_t c = start.cameraIndex.at(m->getParameter1().get());
    const std::size_t f = start.frameIndex.at(m->getParameter2().get());
    const double* X = static_cast<const double*>(m->getData()[0]);
    const double* uv = m->getSelectedCandidate();
    CornerCost base{X[0], X[1], X[2], uv[0], uv[1]};
    if (c == 0)
      p.AddResidualBlock(new ceres::AutoDiffCostFunction<ReferenceCost, 2, 9, 6>(new ReferenceCost{base}), nullptr,
                         solution.K[0].data(), solution.frames[f].data());
    else
      p.AddResidualBlock(new ceres::AutoDiffCostFunction<OtherCost, 2, 6, 9, 6>(new OtherCost{base}), nullptr,
                         solution.rel[c].data(), solution.K[c].data(), solution.frames[f].data());
  }
  auto ordering = std::make_shared<ceres::ParameterBlockOrdering>();
  for (auto& f : solution.frames)
    if (p.HasParameterBlock(f.data())) ordering->AddElementToGroup(f.data(), 0);
  for (std::size_t c = 0; c < solution.K.size(); ++c) {
    if (p.HasParameterBlock(solution.K[c].data())) ordering->AddElementToGroup(solution.K[c].data(), 1);
    if (c > 0 && p.HasParameterBlock(solution.rel[c].data()))
      ordering->AddElementToGroup(solution.rel[c].data(), 1);
  }
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::DENSE_SCHUR;
  options.linear_solver_ordering = ordering;
  options.num_threads = 1;
  if (tolerance > 0) {
    options.max_num_iterations = 200;
    options.function_tolerance = tolerance;
    options.gradient_tolerance = tolerance;
    options.parameter_tolerance = tolerance;
  }
  options.logging_type = ceres::SILENT;
  ceres::Solve(options, &p, &summary);
  return summary.IsSolutionUsable();
}

}  // namespace RigBench
