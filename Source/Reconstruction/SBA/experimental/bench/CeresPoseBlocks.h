#pragma once

// Conversions between the sparse optimiser's 12-value pose blocks (row-major
// rotation, then translation) and the angle-axis and translation blocks the
// Ceres references optimise.

#include <array>
#include <cstddef>
#include <vector>

#include <Eigen/Core>
#include <ceres/rotation.h>

namespace CeresPoseBlocks {

/// A 12-value pose block as angle-axis and translation.
inline std::array<double, 6> angleAxis(const double* block) {
  double columnMajor[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) columnMajor[3 * c + r] = block[3 * r + c];
  std::array<double, 6> p{};
  ceres::RotationMatrixToAngleAxis(columnMajor, p.data());
  for (int i = 0; i < 3; ++i) p[std::size_t(3 + i)] = block[9 + i];
  return p;
}

inline std::array<double, 6> angleAxis(const std::vector<double>& block) { return angleAxis(block.data()); }

/// The rotation of an angle-axis and translation block.
inline Eigen::Matrix3d rotationMatrix(const std::array<double, 6>& p) {
  double columnMajor[9];
  ceres::AngleAxisToRotationMatrix(p.data(), columnMajor);
  Eigen::Matrix3d R;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) R(r, c) = columnMajor[3 * c + r];
  return R;
}

}  // namespace CeresPoseBlocks
