#pragma once

// The unit vector x minimising |A x| for a matrix with a small fixed number
// of columns: the right singular vector of the smallest singular value. A
// tall matrix is first reduced to its triangular factor R (Givens rotations,
// row by row, so no copy of A is needed); R, or a square A itself, then goes
// through one-sided Jacobi (Hestenes 1958), which rotates pairs of columns
// until all are orthogonal and accumulates the rotations in V. The column of
// V whose rotated column of R is shortest is the answer. One-sided Jacobi
// finds small singular vectors to high relative accuracy, as LAPACK's SVD
// does; the sign of the vector is arbitrary, as it is there.

#include <cmath>
#include <limits>

namespace KRV::FixedSize {

/// x (N values) = the unit right singular vector of the smallest singular
/// value of the row-major `rows` x N matrix `a`; rows must be at least N.
/// Among equally small singular values the highest column index wins.
template <int N>
void smallestRightSingularVector(const double* a, int rows, double* x) {
  // Each column holds N entries of the reduced matrix, then N entries of V.
  constexpr int kHeight = 2 * N;
  double w[N * kHeight];
  for (int j = 0; j < N; ++j)
    for (int i = 0; i < kHeight; ++i) w[j * kHeight + i] = i == N + j ? 1.0 : 0.0;
  auto R = [&w](int i, int j) -> double& { return w[j * kHeight + i]; };

  if (rows == N) {
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j) R(i, j) = a[i * N + j];
  } else {
    // Fold every row into the upper triangular R with one rotation per column.
    for (int row = 0; row < rows; ++row) {
      double v[N];
      for (int j = 0; j < N; ++j) v[j] = a[row * N + j];
      for (int k = 0; k < N; ++k) {
        if (v[k] == 0.0) continue;
        const double rkk = R(k, k);
        const double rho = std::sqrt(rkk * rkk + v[k] * v[k]);
        const double c = rkk / rho, s = v[k] / rho;
        R(k, k) = rho;
        for (int j = k + 1; j < N; ++j) {
          const double rkj = R(k, j);
          R(k, j) = c * rkj + s * v[j];
          v[j] = c * v[j] - s * rkj;
        }
      }
    }
  }

  // Sweeps over all column pairs until none needs a rotation; the relative
  // threshold makes the columns orthogonal to working precision.
  constexpr double kTolerance = N * std::numeric_limits<double>::epsilon();
  constexpr int kMaxSweeps = 40;
  double normSquared[N];
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    for (int j = 0; j < N; ++j) {
      double s = 0.0;
      for (int i = 0; i < N; ++i) s += R(i, j) * R(i, j);
      normSquared[j] = s;
    }
    bool rotated = false;
    for (int p = 0; p < N - 1; ++p) {
      for (int q = p + 1; q < N; ++q) {
        double* cp = w + p * kHeight;
        double* cq = w + q * kHeight;
        double gamma = 0.0;
        for (int i = 0; i < N; ++i) gamma += cp[i] * cq[i];
        const double alpha = normSquared[p], beta = normSquared[q];
        if (!(std::fabs(gamma) > kTolerance * std::sqrt(alpha * beta))) continue;
        rotated = true;
        const double zeta = (beta - alpha) / (2.0 * gamma);
        const double t = std::copysign(1.0, zeta) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        const double c = 1.0 / std::sqrt(1.0 + t * t), s = c * t;
        for (int i = 0; i < kHeight; ++i) {
          const double up = cp[i], uq = cq[i];
          cp[i] = c * up - s * uq;
          cq[i] = s * up + c * uq;
        }
        normSquared[p] = alpha - t * gamma;
        normSquared[q] = beta + t * gamma;
      }
    }
    if (!rotated) break;
  }

  for (int j = 0; j < N; ++j) {
    double s = 0.0;
    for (int i = 0; i < N; ++i) s += R(i, j) * R(i, j);
    normSquared[j] = s;
  }
  int smallest = N - 1;
  for (int j = N - 2; j >= 0; --j)
    if (normSquared[j] < normSquared[smallest]) smallest = j;
  // V's columns are orthonormal up to rounding; normalise the chosen one.
  double length = 0.0;
  for (int i = 0; i < N; ++i) length += R(N + i, smallest) * R(N + i, smallest);
  length = std::sqrt(length);
  for (int i = 0; i < N; ++i) x[i] = R(N + i, smallest) / length;
}

}  // namespace KRV::FixedSize
