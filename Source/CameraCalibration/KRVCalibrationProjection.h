#pragma once

// The projection shared by the two camera-calibration models: a board point
// through a pose block (rotation matrix row by row, translation) and a
// pinhole camera with radial (k1, k2, k3) and tangential (p1, p2)
// distortion, in pixels, with its exact derivatives: with respect to the
// nine intrinsics fx, fy, cx, cy, k1, k2, p1, p2, k3 and to the pose
// increment (rotation vector applied from the left, then the translation).
// Closed form and allocation-free; a point at Z = 0 gives inf or NaN.

#include <vector>

namespace KRV::CalibrationProjection {

/// u, v of board point P seen by camera A (9 values) from pose B (12 values).
void predict(const double* A, const double* B, const double* P, double* prediction);

/// JA: 2 x columnsA (the first columnsA of the nine intrinsic columns),
/// JB: 2 x 6, both row-major, row 0 for u.
void jacobians(const double* A, const double* B, const double* P, double* JA, unsigned columnsA, double* JB);

/// R := Rot(w) R for w = increment[0..2], t += increment[3..5].
void updatePose(const double* increment, double* B);

/// Sum of squares of every stored A value and, per pose, the quarter-turn
/// constant plus the squared translation.
void parameterNorms(const std::vector<std::vector<double>>& A, const std::vector<std::vector<double>>& B, double& normA,
                    double& normB);

}  // namespace KRV::CalibrationProjection
