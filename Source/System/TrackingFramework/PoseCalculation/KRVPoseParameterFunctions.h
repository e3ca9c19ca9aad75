#pragma once

// Update rules, size measure, derived values and derivatives of the pose
// parameterisations the least-squares pose optimisers use. Blocks are flat
// runs of doubles: a pose block [R | t] (R row-major, then t), an intrinsic
// block (fx, skew, cx, fy, cy, 1) and frame blocks in the pose layout.
//
// Pairings (each with projectionMatrixValues as the first derived value):
//   six degrees of freedom  updatePose6Dof                  projectionDerivatives6Dof
//   camera-centred          updatePoseCameraCentred         projectionDerivativesCameraCentred
//   along a direction       updateTranslationAlongDirection directionImageValues
//   in a plane              updateTranslationInPlane        planeTranslationImageValues
//   about an axis           updatePoseAboutAxis             projectionDerivativesAboutAxis
//   planar motion           updatePosePlanarMotion          projectionDerivativesPlanarMotion
//
// Derivatives are taken at a zero increment. The about-axis and planar-motion
// derivatives carry no derivative of the projection's fourth column with
// respect to the angle; the optimisers work with exactly these values.
// All functions are closed-form and allocate nothing.

#include "Base/KRVExport.h"

namespace KRV::PoseParameterFunctions {

// ---- update functions: (increment, block updated in place, other blocks) ----
/// R <- Rot(w) R, t <- t + d; increment (w0, w1, w2, d0, d1, d2).
KW_EXPORT void updatePose6Dof(const double* increment, double* block, void** others);
/// R <- Rot(w) R, t <- Rot(w) t + d.
KW_EXPORT void updatePoseCameraCentred(const double* increment, double* block, void** others);
/// t <- t + d * (translation of the first other block).
KW_EXPORT void updateTranslationAlongDirection(const double* increment, double* block, void** others);
/// t <- t + d0 c0 + d1 c1, c0 and c1 the first two rotation columns of the first other block.
KW_EXPORT void updateTranslationInPlane(const double* increment, double* block, void** others);
/// [R | t] <- [Rot(theta a) | d] [R | t], a the third rotation column of the first other block.
KW_EXPORT void updatePoseAboutAxis(const double* increment, double* block, void** others);
/// B <- F D F^-1 B with F the first other block and D = [Rot((0, 0, theta)) | (d0, d1, 0)].
KW_EXPORT void updatePosePlanarMotion(const double* increment, double* block, void** others);

/// |t|^2 + (pi/2)^2 in single precision (2.4674012660980225).
KW_EXPORT void poseBlockSquaredSize(const double* block, double* out);

// ---- derived values: (block list, output) ----
/// 12: P = K [M R | M t + m] (left 3x3 row by row, then the fourth column);
/// blocks: pose, intrinsics, frame.
KW_EXPORT void projectionMatrixValues(const double** blocks, double* out);
/// 3: K M d; blocks: intrinsics, frame (rotation M), direction block (its translation d).
KW_EXPORT void directionImageValues(const double** blocks, double* out);
/// 6: the first two columns of K M C row by row; blocks: intrinsics, frame, plane block (rotation C).
KW_EXPORT void planeTranslationImageValues(const double** blocks, double* out);
/// 36: dP[r][c]/dw_j at 9r + 3c + j, then dP[r][3]/dd_c = (K M)[r][c] at 27 + 3r + c.
KW_EXPORT void projectionDerivatives6Dof(const double** blocks, double* out);
/// 45: values 0-26 as for six degrees of freedom, then per row r at 27 + 6r:
/// dP[r][3]/dw_j (j = 0..2), then (K M)[r][0..2].
KW_EXPORT void projectionDerivativesCameraCentred(const double** blocks, double* out);
/// 18: dP/dtheta = K M [a]x R row by row, then K M row by row; the fourth
/// block gives the axis (its third rotation column).
KW_EXPORT void projectionDerivativesAboutAxis(const double** blocks, double* out);
/// 15: dP/dtheta = K M [n]x R row by row (n = f0 x f1 of the fourth block's
/// rotation), then the first two columns of K M F row by row.
KW_EXPORT void projectionDerivativesPlanarMotion(const double** blocks, double* out);

}  // namespace KRV::PoseParameterFunctions
