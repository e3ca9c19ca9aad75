#pragma once

// LU factorisation with partial pivoting of a small fixed-size matrix, the
// stack-only counterpart of LAPACK dgetrf, with the determinant and the
// inverse built on it. Pivot choices and the report of an exactly singular
// matrix are those of LAPACK.

#include <cmath>
#include <limits>
#include <utility>

namespace KRV::FixedSize {

/// Factors the N x N column-major matrix `a` in place as P L U (L unit lower,
/// stored below the diagonal; U on and above it). pivots[j] is the 0-based row
/// interchanged with row j, chosen as the first largest magnitude in the
/// column. Returns 0, or the 1-based index of the first exactly zero pivot
/// (the factorisation is completed regardless, as LAPACK does).
template <int N>
int luFactor(double* a, int* pivots) {
  int info = 0;
  for (int j = 0; j < N; ++j) {
    double* column = a + j * N;
    int p = j;
    double largest = std::fabs(column[j]);
    for (int i = j + 1; i < N; ++i) {
      const double v = std::fabs(column[i]);
      if (v > largest) {
        largest = v;
        p = i;
      }
    }
    pivots[j] = p;
    if (column[p] != 0.0) {
      if (p != j)
        for (int c = 0; c < N; ++c) std::swap(a[j + c * N], a[p + c * N]);
      const double pivot = column[j];
      if (std::fabs(pivot) >= std::numeric_limits<double>::min()) {
        const double reciprocal = 1.0 / pivot;
        for (int i = j + 1; i < N; ++i) column[i] *= reciprocal;
      } else {
        for (int i = j + 1; i < N; ++i) column[i] /= pivot;
      }
    } else if (info == 0) {
      info = j + 1;
    }
    for (int c = j + 1; c < N; ++c) {
      double* target = a + c * N;
      const double u = target[j];
      for (int i = j + 1; i < N; ++i) target[i] -= column[i] * u;
    }
  }
  return info;
}

/// The determinant of the N x N column-major matrix `a` (overwritten by its
/// factors): the signed product of U's diagonal, 0.0 when a pivot is exactly 0.
template <int N>
double luDeterminant(double* a) {
  int pivots[N];
  if (luFactor<N>(a, pivots) != 0) return 0.0;
  double d = 1.0;
  for (int i = 0; i < N; ++i) {
    d *= a[i + i * N];
    if (pivots[i] != i) d = -d;
  }
  return d;
}

/// inverse = A^-1 for the N x N column-major matrix `a` (overwritten by its
/// factors); both column-major. False, with `inverse` untouched, when A is
/// exactly singular.
template <int N>
bool luInverse(double* a, double* inverse) {
  int pivots[N];
  if (luFactor<N>(a, pivots) != 0) return false;
  // Row r of P A is row order[r] of A. Column c of the inverse solves
  // L U x = P e_c, whose single 1 is in the row r with order[r] == c, so the
  // forward substitution starts at r.
  int order[N];
  for (int i = 0; i < N; ++i) order[i] = i;
  for (int i = 0; i < N; ++i)
    if (pivots[i] != i) std::swap(order[i], order[pivots[i]]);
  double reciprocals[N];
  for (int j = 0; j < N; ++j) reciprocals[j] = 1.0 / a[j + j * N];
  double x[N * N];
  for (int r = 0; r < N; ++r) {
    double* b = x + order[r] * N;
    for (int i = 0; i < N; ++i) b[i] = i == r ? 1.0 : 0.0;
    // L y = P e_c (unit diagonal), then U x = y.
    for (int j = r; j < N; ++j) {
      const double* column = a + j * N;
      const double bj = b[j];
      for (int i = j + 1; i < N; ++i) b[i] -= column[i] * bj;
    }
    for (int j = N - 1; j >= 0; --j) {
      const double* column = a + j * N;
      b[j] *= reciprocals[j];
      const double bj = b[j];
      for (int i = 0; i < j; ++i) b[i] -= column[i] * bj;
    }
  }
  for (int i = 0; i < N * N; ++i) inverse[i] = x[i];
  return true;
}

}  // namespace KRV::FixedSize
