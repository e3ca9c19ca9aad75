#pragma once

// The unit vector x minimising |A x| for a matrix with a small fixed number
// of columns: the right singular vector of the smallest singular value. A
// tall matrix is first reduced to its triangular factor R (Householder QR on
// a copy); R, or a square A itself, then goes
// through one-sided Jacobi (Hestenes 1958), which rotates pairs of columns
// until all are orthogonal and accumulates the rotations in V. The column of
// V whose rotated column of R is shortest is the answer. One-sided Jacobi
// finds small singular vectors to high relative accuracy, as LAPACK's SVD
// does; the sign of the vector is arbitrary, as it is there.

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace KRV::FixedSize {

namespace Detail {
/// Every pair of N columns once, in rounds of disjoint pairs (the circle
/// method of round-robin tournaments). With an odd N one column rests in
/// each round, so the rounds hold kPerRound pairs for even N and one fewer
/// in a few rounds otherwise; count[r] says how many.
template <int N>
struct PairSchedule {
  static constexpr int kSlots = N + N % 2;
  static constexpr int kRounds = kSlots - 1;
  static constexpr int kPerRound = kSlots / 2;
  int first[kRounds][kPerRound] = {};
  int second[kRounds][kPerRound] = {};
  int count[kRounds] = {};
  constexpr PairSchedule() {
    int slot[kSlots] = {};
    for (int i = 0; i < kSlots; ++i) slot[i] = i;
    for (int round = 0; round < kRounds; ++round) {
      for (int i = 0; i < kPerRound; ++i) {
        const int a = slot[i], b = slot[kSlots - 1 - i];
        if (a >= N || b >= N) continue;
        first[round][count[round]] = a < b ? a : b;
        second[round][count[round]] = a < b ? b : a;
        ++count[round];
      }
      // Keep slot 0, rotate the others by one place.
      const int last = slot[kSlots - 1];
      for (int i = kSlots - 1; i > 1; --i) slot[i] = slot[i - 1];
      slot[1] = last;
    }
  }
};
}  // namespace Detail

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
    // Householder QR of a row-major copy; only R is kept.
    std::vector<double> work(a, a + std::size_t(rows) * N);
    auto A = [&work](int i, int j) -> double& { return work[std::size_t(i) * N + std::size_t(j)]; };
    for (int k = 0; k < N; ++k) {
      double normSquared = 0.0;
      for (int i = k; i < rows; ++i) normSquared += A(i, k) * A(i, k);
      if (normSquared == 0.0) continue;
      const double akk = A(k, k);
      const double diagonal = akk >= 0.0 ? -std::sqrt(normSquared) : std::sqrt(normSquared);
      // v = x - diagonal e_k, held in column k with v_k apart; v^T v / 2.
      const double vk = akk - diagonal;
      const double half = normSquared - akk * diagonal;
      A(k, k) = diagonal;
      double s[N] = {};
      for (int j = k + 1; j < N; ++j) s[j] = vk * A(k, j);
      for (int i = k + 1; i < rows; ++i) {
        const double vi = A(i, k);
        for (int j = k + 1; j < N; ++j) s[j] += vi * A(i, j);
      }
      for (int j = k + 1; j < N; ++j) s[j] /= half;
      for (int j = k + 1; j < N; ++j) A(k, j) -= s[j] * vk;
      for (int i = k + 1; i < rows; ++i) {
        const double vi = A(i, k);
        for (int j = k + 1; j < N; ++j) A(i, j) -= s[j] * vi;
      }
    }
    for (int i = 0; i < N; ++i)
      for (int j = i; j < N; ++j) R(i, j) = A(i, j);
  }

  // Sweeps over all column pairs until none needs a rotation; the relative
  // threshold makes the columns orthogonal to working precision. The pairs
  // come in rounds of disjoint pairs, whose rotations are independent of
  // each other and so overlap in the processor.
  constexpr double kTolerance = N * std::numeric_limits<double>::epsilon();
  constexpr int kMaxSweeps = 40;
  constexpr Detail::PairSchedule<N> schedule{};
  double normSquared[N];
  // A column this short is zero to working precision: it lies in the null
  // space already, and rotating it against rounding noise would not converge.
  double frobeniusSquared = 0.0;
  for (int i = 0; i < N * kHeight; ++i)
    if (i % kHeight < N) frobeniusSquared += w[i] * w[i];
  const double negligible = kTolerance * kTolerance * frobeniusSquared;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    for (int j = 0; j < N; ++j) {
      double s = 0.0;
      for (int i = 0; i < N; ++i) s += R(i, j) * R(i, j);
      normSquared[j] = s;
    }
    bool rotated = false;
    for (int round = 0; round < schedule.kRounds; ++round) {
      // The pairs of a round are disjoint: their inner products, rotation
      // angles and rotations are computed side by side.
      constexpr int kPerRound = Detail::PairSchedule<N>::kPerRound;
      const int pairs = schedule.count[round];
      double* cp[kPerRound];
      double* cq[kPerRound];
      double gamma[kPerRound] = {};
      for (int k = 0; k < pairs; ++k) {
        cp[k] = w + schedule.first[round][k] * kHeight;
        cq[k] = w + schedule.second[round][k] * kHeight;
      }
      for (int i = 0; i < N; ++i)
        for (int k = 0; k < pairs; ++k) gamma[k] += cp[k][i] * cq[k][i];
      double c[kPerRound], s[kPerRound];
      bool rotate[kPerRound];
      for (int k = 0; k < pairs; ++k) {
        const int p = schedule.first[round][k], q = schedule.second[round][k];
        const double alpha = normSquared[p], beta = normSquared[q], g = gamma[k];
        rotate[k] = g * g > kTolerance * kTolerance * alpha * beta && alpha > negligible && beta > negligible;
        if (!rotate[k]) continue;
        const double zeta = (beta - alpha) / (2.0 * g);
        const double t = std::copysign(1.0, zeta) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        c[k] = 1.0 / std::sqrt(1.0 + t * t);
        s[k] = c[k] * t;
        normSquared[p] = alpha - t * g;
        normSquared[q] = beta + t * g;
      }
      for (int k = 0; k < pairs; ++k) {
        if (!rotate[k]) continue;
        rotated = true;
        double* __restrict up = cp[k];
        double* __restrict uq = cq[k];
        const double ck = c[k], sk = s[k];
        for (int i = 0; i < kHeight; ++i) {
          const double vp = up[i], vq = uq[i];
          up[i] = ck * vp - sk * vq;
          uq[i] = sk * vp + ck * vq;
        }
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
