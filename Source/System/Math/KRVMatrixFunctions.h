#pragma once

// Functions on run-time sized matrices: determinant, the unit
// solution of a homogeneous system, thin and full singular value
// decompositions, inverses, and the run-time overload of the rotation
// orthonormalisation. Square systems of up to nine unknowns (and tall ones of
// up to nine columns for the homogeneous solve) use fixed-size kernels on the
// stack; others use LAPACK, with work arrays allocated per call. No shared
// state.

#include <vector>

#include "Math/KRVDynamicMatrix.h"
#include "Base/KRVExport.h"
#include "Math/OXMMatrixF.h"

namespace MatrixFunctions {

/// The determinant through an LU factorisation (dgetrf): 0.0 for an exactly
/// singular matrix, 1.0 for a 0x0 matrix.
KW_EXPORT double det(const DynamicMatrix& a);

/// The unit vector x minimising |A x| (the right singular vector of the
/// smallest singular value; among equal ones the highest index). A needs at
/// least as many rows as columns; callers pad their systems.
KW_EXPORT std::vector<double> solveHomogeneous(const DynamicMatrix& a);

/// In place SVD (dgesvd 'O'/'S'): A becomes the left singular vectors
/// (columns), w the singular values (descending, at least min(m, n) entries),
/// V the right singular vectors as columns (n x n). Returns LAPACK's info.
KW_EXPORT int svdThin(DynamicMatrix& a, double* w, DynamicMatrix& v);

/// Full SVD A = U diag(w) V^T (dgesvd 'A'/'A'); A is unchanged. Returns
/// LAPACK's info (0 on success).
KW_EXPORT int svd(const DynamicMatrix& a, DynamicMatrix& u, std::vector<double>& w, DynamicMatrix& v);

/// result = A^-1 (dgetrf + dgetri). Returns false (result all zero) for a
/// non-square matrix, which is also reported on standard output, and for a
/// singular one.
KW_EXPORT bool invert(DynamicMatrix& result, const DynamicMatrix& a);

/// The inverse of a run-time sized matrix into `out` (given the input's
/// size); false, with `out` unchanged, for a non-square matrix (reported on
/// standard output with both counts), a singular one ("Matrix not
/// invertible") or a non-finite result.
KW_EXPORT bool inv(const DynamicMatrix& a, DynamicMatrix& out);

/// The inverse of a 6x6 matrix into `out`; false (out unchanged, a message on
/// standard output) when it is singular.
KW_EXPORT bool inv(const OXM::Math::MatrixF<double, 6, 6>& a, OXM::Math::MatrixF<double, 6, 6>& out);

}  // namespace MatrixFunctions

namespace KRV {
/// The run-time overload of the orthonormalisation: U V^T of the 3x3 matrix's
/// SVD, the mean singular value stored when the pointer is not null.
KW_EXPORT void orthonormalizeRotation(DynamicMatrix& matrix, double* meanSingularValue);
}  // namespace KRV
