#pragma once

// Conversions between rotation matrices (row-major 3x3), quaternions (w first)
// and rotation vectors (axis times angle), 4x4 homogeneous matrices,
// orthonormalisation and the intrinsic mean of rotations. Rotations act on
// column vectors from the left (p' = R p). None of these functions reports
// failure; NaN inputs propagate.

#include <vector>

#include "Base/KRVExport.h"
#include "Math/OXMMatrixF.h"
#include "Math/OXMQuaternionT.h"
#include "Math/OXMVectorF.h"

namespace KRV {

/// Thresholds of the rotation code: single-precision 1e-6 and 1e-15 widened.
inline constexpr double kRotationEpsilon6 = static_cast<double>(1e-6f);
inline constexpr double kRotationEpsilon15 = static_cast<double>(1e-15f);

/// The matrix of a quaternion (not normalised first: a non-unit quaternion
/// gives a non-orthogonal matrix).
KW_EXPORT OXM::Math::MatrixF<double, 3, 3> quaternionToRotationMatrix(const OXM::Math::QuaternionT<double>& q);

/// The quaternion of a rotation matrix (Shepperd's method as Eigen does it),
/// normalised unless its norm is exactly 1.
KW_EXPORT OXM::Math::QuaternionT<double> rotationMatrixToQuaternion(const OXM::Math::MatrixF<double, 3, 3>& rotation);

/// The quaternion of a rotation vector: identity for |r| <= 1e-6, otherwise
/// (cos(|r|/2), r sin(|r|/2)/|r|), normalised.
KW_EXPORT OXM::Math::QuaternionT<double> rotationVectorToQuaternion(const OXM::Math::VectorF<double, 3>& rotationVector);

/// Rodrigues' formula; the identity for |r| <= 1e-15.
KW_EXPORT void rotationVectorToRotationMatrix(OXM::Math::MatrixF<double, 3, 3>& rotation,
                                              const OXM::Math::VectorF<double, 3>& rotationVector);
KW_EXPORT OXM::Math::MatrixF<double, 3, 3> rotationMatrixFromRotationVector(
    const OXM::Math::VectorF<double, 3>& rotationVector);

/// The rotation vector of a rotation matrix, angle 2 acos(w) in [0, 2 pi].
/// Always returns true.
KW_EXPORT bool rotationMatrixToRotationVector(const OXM::Math::MatrixF<double, 3, 3>& rotation,
                                              OXM::Math::VectorF<double, 3>& rotationVector);

/// [R t; 0 0 0 1], row-major.
KW_EXPORT OXM::Math::MatrixF<double, 4, 4> makeHomogeneousMatrix(const OXM::Math::MatrixF<double, 3, 3>& rotation,
                                                                 const OXM::Math::VectorF<double, 3>& translation);
/// Upper-left 3x3 block and last column of the upper three rows.
KW_EXPORT void splitHomogeneousMatrix(OXM::Math::MatrixF<double, 3, 3>& rotation,
                                      OXM::Math::VectorF<double, 3>& translation,
                                      const OXM::Math::MatrixF<double, 4, 4>& matrix);

/// Replaces the matrix by its orthogonal polar factor U V^T (LAPACK dgesvd);
/// stores the mean singular value when `meanSingularValue` is not null. No
/// determinant correction: a reflection stays a reflection.
KW_EXPORT void orthonormalizeRotation(OXM::Math::MatrixF<double, 3, 3>& matrix, double* meanSingularValue);

/// The intrinsic (Karcher) mean of rotations, at most ten iterations; the
/// identity for an empty list.
KW_EXPORT void averageRotations(const std::vector<OXM::Math::MatrixF<double, 3, 3>>& rotations,
                                OXM::Math::MatrixF<double, 3, 3>& result);

}  // namespace KRV
