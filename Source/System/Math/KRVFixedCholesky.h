#pragma once

// Cholesky solve of a small symmetric positive definite system of fixed size,
// the stack-only counterpart of LAPACK dposv with the lower triangle. It
// reports a failed factorisation with the same index as LAPACK.

#include <cmath>

namespace KRV::FixedSize {

/// Solves A x = b for the N x N matrix `a` in LAPACK's column-major layout,
/// of which only the lower triangle is read. On success (result 0) the lower
/// triangle holds L with A = L L^T, the strict upper triangle is untouched and
/// b holds x. Otherwise the result is the 1-based order j of the leading minor
/// that is not positive definite (a zero, negative or NaN pivot); b is then
/// unchanged and a partly factored.
template <int N>
int choleskySolve(double* a, double* b) {
  // The pivots' reciprocals, so that the substitutions below only multiply.
  double reciprocals[N];
  for (int j = 0; j < N; ++j) {
    double* column = a + j * N;
    double pivot = column[j];
    for (int k = 0; k < j; ++k) pivot -= a[j + k * N] * a[j + k * N];
    if (!(pivot > 0.0)) return j + 1;
    pivot = std::sqrt(pivot);
    column[j] = pivot;
    // Left-looking: the column below the pivot less the products of the
    // finished columns, then scaled by the pivot's reciprocal.
    for (int k = 0; k < j; ++k) {
      const double ljk = a[j + k * N];
      const double* finished = a + k * N;
      for (int i = j + 1; i < N; ++i) column[i] -= finished[i] * ljk;
    }
    const double reciprocal = 1.0 / pivot;
    reciprocals[j] = reciprocal;
    for (int i = j + 1; i < N; ++i) column[i] *= reciprocal;
  }
  // L y = b, then L^T x = y.
  for (int j = 0; j < N; ++j) {
    const double* column = a + j * N;
    b[j] *= reciprocals[j];
    for (int i = j + 1; i < N; ++i) b[i] -= column[i] * b[j];
  }
  for (int j = N - 1; j >= 0; --j) {
    const double* column = a + j * N;
    double s = b[j];
    for (int i = j + 1; i < N; ++i) s -= column[i] * b[i];
    b[j] = s * reciprocals[j];
  }
  return 0;
}

}  // namespace KRV::FixedSize
