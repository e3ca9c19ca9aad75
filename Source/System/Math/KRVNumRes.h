#pragma once

// The numerics library's own small dense linear algebra, for double and
// float elements, on run-time sized matrices (DynamicMatrix,
// DynamicMatrixFloat) and on fixed-size row-major matrices:
//   ludecomp / lusolve / inv  Crout LU with implicit partial pivoting
//   svd / svdsolve / svdsort  Golub-Reinsch SVD, unsorted, 30 passes per value
//   choldc                    Cholesky factor L (A = L L^T)
//   jacobi                    eigenvalues and eigenvectors by cyclic rotations
// Problems are reported as a line on standard output and a false result.

#include <cstdint>
#include <vector>

#include "Math/KRVDynamicMatrix.h"
#include "Base/KRVExport.h"
#include "Math/OXMMatrixF.h"
#include "Math/OXMVectorF.h"

namespace NumRes {

// ---- LU -------------------------------------------------------------------------
/// a = the LU factors of its row-permuted self; index[j] the row swapped with
/// row j; parity the permutation's sign. A row of zeros sets index[0] = -1
/// and a to zeros; a zero pivot is replaced by 1e-20 (float: 9.99999968e-21).
KW_EXPORT void ludecomp(DynamicMatrix& a, std::vector<int32_t>& index, double& parity);
KW_EXPORT void ludecomp(DynamicMatrixFloat& a, std::vector<int32_t>& index, double& parity);
KW_EXPORT void ludecomp(DynamicMatrixFloat& a, std::vector<int32_t>& index, float& parity);
template <typename T, std::size_t N>
void ludecomp(OXM::Math::MatrixF<T, N, N>& a, int32_t* index, double& parity);
KW_EXPORT void ludecomp(OXM::Math::MatrixF<float, 3, 3>& a, int32_t* index, float& parity);

/// x = A^-1 b with the factors of ludecomp; b and x may be the same vector.
KW_EXPORT void lusolve(const DynamicMatrix& a, const std::vector<int32_t>& index, const std::vector<double>& b,
                       std::vector<double>& x);
KW_EXPORT void lusolve(const DynamicMatrixFloat& a, const std::vector<int32_t>& index, const std::vector<float>& b,
                       std::vector<float>& x);
template <typename T, std::size_t N>
void lusolve(const OXM::Math::MatrixF<T, N, N>& a, const int32_t* index, const T* b, T* x);

/// y = a^-1; a is left holding its factors. False for a non-square run-time
/// matrix (reported, y zeroed), a row of zeros (y untouched) and a singular
/// matrix whose zero pivot had to be replaced (y then holds the values of
/// the order of 1e20 that the replaced pivot gives).
KW_EXPORT bool inv(DynamicMatrix& a, DynamicMatrix& y);
KW_EXPORT bool inv(DynamicMatrixFloat& a, DynamicMatrixFloat& y);
template <typename T, std::size_t N>
bool inv(OXM::Math::MatrixF<T, N, N>& a, OXM::Math::MatrixF<T, N, N>& y);

// ---- SVD ------------------------------------------------------------------------
/// A = U diag(w) V^T in place: a becomes U, w (n values, unsorted, >= 0) and
/// v (n x n) are filled. Returns false, after printing
/// "NumRes:Problematic assert...", when a value does not converge in 30 passes.
KW_EXPORT bool svd(DynamicMatrix& a, std::vector<double>& w, DynamicMatrix& v);
KW_EXPORT bool svd(DynamicMatrixFloat& a, std::vector<float>& w, DynamicMatrixFloat& v);
template <typename T, std::size_t N>
bool svd(OXM::Math::MatrixF<T, N, N>& a, OXM::Math::VectorF<T, N>& w, OXM::Math::MatrixF<T, N, N>& v);

/// x = V diag(1/w) U^T b, skipping singular values that are exactly 0.
KW_EXPORT void svdsolve(const DynamicMatrix& u, std::vector<double>& x, const std::vector<double>& w,
                        const DynamicMatrix& v, const std::vector<double>& b);
KW_EXPORT void svdsolve(const DynamicMatrixFloat& u, std::vector<float>& x, const std::vector<float>& w,
                        const DynamicMatrixFloat& v, const std::vector<float>& b);
template <typename T>
void svdsolve(const OXM::Math::MatrixF<T, 3, 3>& u, T* x, const T* w, const OXM::Math::MatrixF<T, 3, 3>& v,
              const T* b);

/// Sorts w descending (an unstable swap sort) and permutes the columns of U
/// and V alike.
KW_EXPORT void svdsort(DynamicMatrix& u, std::vector<double>& w, DynamicMatrix& v);
KW_EXPORT void svdsort(DynamicMatrixFloat& u, std::vector<float>& w, DynamicMatrixFloat& v);
template <typename T, std::size_t N>
void svdsort(OXM::Math::MatrixF<T, N, N>& u, OXM::Math::VectorF<T, N>& w, OXM::Math::MatrixF<T, N, N>& v);

// ---- Cholesky and Jacobi ------------------------------------------------------------
/// a = L with A = L L^T from the upper triangle of a; false, after printing
/// "NumRes::choldc: not positive definite", when a pivot is not positive.
KW_EXPORT bool choldc(DynamicMatrix& a);
KW_EXPORT bool choldc(DynamicMatrixFloat& a);
template <typename T, std::size_t N>
bool choldc(OXM::Math::MatrixF<T, N, N>& a);

/// Eigenvalues d (unsorted) and eigenvectors (columns of v) of the symmetric
/// matrix given by the upper triangle of a. Returns false for a non-square
/// run-time matrix (reported) and when 50 sweeps do not converge.
KW_EXPORT bool jacobi(const DynamicMatrix& a, DynamicMatrix& v, std::vector<double>& d);
KW_EXPORT bool jacobi(const DynamicMatrixFloat& a, DynamicMatrixFloat& v, std::vector<float>& d);
template <typename T>
bool jacobi(const OXM::Math::MatrixF<T, 3, 3>& a, OXM::Math::MatrixF<T, 3, 3>& v, T* d);

}  // namespace NumRes
