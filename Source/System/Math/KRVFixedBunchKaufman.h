#pragma once

// Symmetric indefinite solve of a small fixed-size system by Bunch-Kaufman
// diagonal pivoting (Bunch and Kaufman 1977), the stack-only counterpart of
// LAPACK dsysv with the upper triangle: the same pivot choices, the same
// factor layout and pivot indices and the same report of a singular matrix.

#include <cmath>
#include <utility>

namespace KRV::FixedSize {

namespace Detail {
/// The index of the first largest magnitude among a[first], a[first + stride], ...
/// (count entries); `first` when count is 0.
inline int firstLargest(const double* a, int first, int count, int stride) {
  int best = first;
  double largest = std::fabs(a[first * stride]);
  for (int i = 1; i < count; ++i) {
    const double v = std::fabs(a[(first + i) * stride]);
    if (v > largest) {
      largest = v;
      best = first + i;
    }
  }
  return best;
}
}  // namespace Detail

/// Factors the N x N column-major matrix `a` (upper triangle read) as
/// U D U^T. The upper triangle receives U and the 1x1 and 2x2 blocks of D;
/// pivots[k] is the 1-based row interchanged with row k + 1 for a 1x1 block
/// and the negated index, stored in both rows, for a 2x2 block. Returns 0, or
/// the 1-based index of the first exactly zero (or NaN) diagonal block.
template <int N>
int bunchKaufmanFactor(double* a, int* pivots) {
  const double alpha = (1.0 + std::sqrt(17.0)) / 8.0;
  auto A = [a](int i, int j) -> double& { return a[i + j * N]; };
  int info = 0;
  int k = N - 1;
  while (k >= 0) {
    int kstep = 1;
    const double absakk = std::fabs(A(k, k));
    int imax = 0;
    double colmax = 0.0;
    if (k > 0) {
      imax = Detail::firstLargest(a + k * N, 0, k, 1);
      colmax = std::fabs(A(imax, k));
    }
    int kp = k;
    if (std::fmax(absakk, colmax) == 0.0 || std::isnan(absakk)) {
      // A zero column: D(k) is zero and the column needs no elimination.
      if (info == 0) info = k + 1;
    } else {
      if (absakk < alpha * colmax) {
        // The largest off-diagonal magnitude in row and column imax.
        int jmax = Detail::firstLargest(a + imax, imax + 1, k - imax, N);
        double rowmax = std::fabs(A(imax, jmax));
        if (imax > 0) {
          jmax = Detail::firstLargest(a + imax * N, 0, imax, 1);
          rowmax = std::fmax(rowmax, std::fabs(A(jmax, imax)));
        }
        if (absakk >= alpha * colmax * (colmax / rowmax)) {
          kp = k;
        } else if (std::fabs(A(imax, imax)) >= alpha * rowmax) {
          kp = imax;
        } else {
          kp = imax;
          kstep = 2;
        }
      }
      const int kk = k - kstep + 1;
      if (kp != kk) {
        // Interchange rows and columns kk and kp of the leading k + 1 block.
        for (int i = 0; i < kp; ++i) std::swap(A(i, kk), A(i, kp));
        for (int j = kp + 1; j < kk; ++j) std::swap(A(j, kk), A(kp, j));
        std::swap(A(kk, kk), A(kp, kp));
        if (kstep == 2) std::swap(A(k - 1, k), A(kp, k));
      }
      if (kstep == 1) {
        // A(0:k, 0:k) -= w w^T / D(k), then column k becomes U(k) = w / D(k).
        const double r1 = 1.0 / A(k, k);
        for (int j = 0; j < k; ++j) {
          if (A(j, k) == 0.0) continue;
          const double scaled = -r1 * A(j, k);
          for (int i = 0; i <= j; ++i) A(i, j) += A(i, k) * scaled;
        }
        for (int i = 0; i < k; ++i) A(i, k) *= r1;
      } else if (k > 1) {
        // A(0:k-1, 0:k-1) -= [w(k-1) w(k)] D(k)^-1 [w(k-1) w(k)]^T, columns
        // k-1 and k become U(k-1) and U(k).
        double d12 = A(k - 1, k);
        const double d22 = A(k - 1, k - 1) / d12;
        const double d11 = A(k, k) / d12;
        const double t = 1.0 / (d11 * d22 - 1.0);
        d12 = t / d12;
        for (int j = k - 2; j >= 0; --j) {
          const double wkm1 = d12 * (d11 * A(j, k - 1) - A(j, k));
          const double wk = d12 * (d22 * A(j, k) - A(j, k - 1));
          for (int i = j; i >= 0; --i) A(i, j) = A(i, j) - A(i, k) * wk - A(i, k - 1) * wkm1;
          A(j, k) = wk;
          A(j, k - 1) = wkm1;
        }
      }
    }
    if (kstep == 1) {
      pivots[k] = kp + 1;
    } else {
      pivots[k] = -(kp + 1);
      pivots[k - 1] = -(kp + 1);
    }
    k -= kstep;
  }
  return info;
}

/// b = A^-1 b with the factor and pivots of bunchKaufmanFactor.
template <int N>
void bunchKaufmanSolveFactored(const double* a, const int* pivots, double* b) {
  auto A = [a](int i, int j) { return a[i + j * N]; };
  // U D y = b, from the last block up.
  int k = N - 1;
  while (k >= 0) {
    if (pivots[k] > 0) {
      const int kp = pivots[k] - 1;
      if (kp != k) std::swap(b[k], b[kp]);
      for (int i = 0; i < k; ++i) b[i] -= A(i, k) * b[k];
      b[k] *= 1.0 / A(k, k);
      k -= 1;
    } else {
      const int kp = -pivots[k] - 1;
      if (kp != k - 1) std::swap(b[k - 1], b[kp]);
      for (int i = 0; i < k - 1; ++i) b[i] -= A(i, k) * b[k];
      for (int i = 0; i < k - 1; ++i) b[i] -= A(i, k - 1) * b[k - 1];
      const double akm1k = A(k - 1, k);
      const double akm1 = A(k - 1, k - 1) / akm1k;
      const double ak = A(k, k) / akm1k;
      const double denom = akm1 * ak - 1.0;
      const double bkm1 = b[k - 1] / akm1k;
      const double bk = b[k] / akm1k;
      b[k - 1] = (ak * bkm1 - bk) / denom;
      b[k] = (akm1 * bk - bkm1) / denom;
      k -= 2;
    }
  }
  // U^T x = y, from the first block down.
  k = 0;
  while (k < N) {
    double s = b[k];
    for (int i = 0; i < k; ++i) s -= A(i, k) * b[i];
    b[k] = s;
    if (pivots[k] > 0) {
      const int kp = pivots[k] - 1;
      if (kp != k) std::swap(b[k], b[kp]);
      k += 1;
    } else {
      double s1 = b[k + 1];
      for (int i = 0; i < k; ++i) s1 -= A(i, k + 1) * b[i];
      b[k + 1] = s1;
      const int kp = -pivots[k] - 1;
      if (kp != k) std::swap(b[k], b[kp]);
      k += 2;
    }
  }
}

/// Solves A x = b like dsysv("U"): factors a in place (see bunchKaufmanFactor)
/// and, when that succeeds (result 0), overwrites b with x. A non-zero result
/// leaves b unchanged.
template <int N>
int bunchKaufmanSolve(double* a, int* pivots, double* b) {
  const int info = bunchKaufmanFactor<N>(a, pivots);
  if (info == 0) bunchKaufmanSolveFactored<N>(a, pivots, b);
  return info;
}

}  // namespace KRV::FixedSize
