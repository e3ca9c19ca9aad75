#pragma once

// Ceres Solver on a marker adjustment problem as the sparse optimiser's
// marker models hold it: rigid markers (A blocks) and frame cameras (B
// blocks) as angle-axis and translation, the corners through the model's
// camera (its first intrinsics block, fx, fy, cx, cy; f = 600 and the
// principal point (320, 240) without one), the anchors (the last iNbA_Anch markers) held
// constant, the frame poses eliminated first, dense Schur, one thread.

#include <array>
#include <memory>
#include <vector>

#include <Eigen/Core>
#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include "CeresPoseBlocks.h"

#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"

namespace MarkerBABench {

using CeresPoseBlocks::angleAxis;
using CeresPoseBlocks::rotationMatrix;

struct CornerCost {
  double X, Y, Z, u, v;
  double fx = 600.0, fy = 600.0, cx = 320.0, cy = 240.0;
  template <typename T>
  bool operator()(const T* marker, const T* camera, T* residual) const {
    const T P[3] = {T(X), T(Y), T(Z)};
    T w[3], c[3];
    ceres::AngleAxisRotatePoint(marker, P, w);
    for (int i = 0; i < 3; ++i) w[i] += marker[3 + i];
    ceres::AngleAxisRotatePoint(camera, w, c);
    for (int i = 0; i < 3; ++i) c[i] += camera[3 + i];
    residual[0] = T(u) - (T(fx) * c[0] / c[2] + T(cx));
    residual[1] = T(v) - (T(fy) * c[1] / c[2] + T(cy));
    return true;
  }
};

/// The solved blocks in the model's order (markers as `paramsA`, frame
/// cameras as `paramsB`), each as angle-axis and translation.
struct CeresSolution {
  std::vector<std::array<double, 6>> markers, cameras;
};

/// Runs Ceres from the model's start values; false when the solution is not
/// usable (the summary's message says why). With `solution`, the solved
/// blocks are stored there.
inline bool solveWithCeres(const KRV::SLMOMMarkerBAExtrOnly& m, ceres::Solver::Summary& summary,
                           CeresSolution* solution = nullptr, double functionTolerance = 1e-6) {
  std::vector<std::array<double, 6>> markers, cameras;
  for (const auto& b : m.paramsA) markers.push_back(angleAxis(b));
  for (const auto& b : m.paramsB) cameras.push_back(angleAxis(b));
  ceres::Problem p;
  for (std::size_t k = 0; k < m.measurements.size(); ++k) {
    const auto& X = m.paramsC[m.indexC[k]];
    CornerCost corner{X[0], X[1], X[2], m.measurements[k][0], m.measurements[k][1]};
    if (!m.paramsD.empty() && m.paramsD.front().size() >= 4) {
      const auto& K = m.paramsD.front();
      corner.fx = K[0], corner.fy = K[1], corner.cx = K[2], corner.cy = K[3];
    }
    auto* cost = new ceres::AutoDiffCostFunction<CornerCost, 2, 6, 6>(new CornerCost(corner));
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
  options.function_tolerance = functionTolerance;
  options.logging_type = ceres::SILENT;
  ceres::Solve(options, &p, &summary);
  if (solution) *solution = CeresSolution{markers, cameras};
  return summary.IsSolutionUsable();
}

}  // namespace MarkerBABench
