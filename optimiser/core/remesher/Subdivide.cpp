#include "remesher/Subdivide.h"

#include <tbb/blocked_range.h>
#include <tbb/concurrent_priority_queue.h>
#include <tbb/parallel_for.h>

#include <stdexcept>

namespace instantMeshes {
namespace {

struct EdgeEntry {
  uint32_t edge;
  float squaredLength;
};

struct LongerFirst {
  bool operator()(const EdgeEntry& a, const EdgeEntry& b) const { return a.squaredLength < b.squaredLength; }
};

} // namespace

void check_split_fits_indices(uint64_t vertices, uint64_t faces, bool boundaryEdge) {
  const uint64_t facesNeeded = faces + (boundaryEdge ? 1 : 2);
  if (vertices >= INVALID || 3 * facesNeeded >= INVALID)
    throw std::length_error("Subdivision would exceed 32-bit indices");
}

void subdivide(MatrixXu& F, MatrixXf& V, VectorXu& V2E, VectorXu& E2E, VectorXb& boundary, VectorXb& nonManifold,
               float maxLength, bool deterministic, const ProgressCallback& progress) {
  if (progress) progress("Subdividing mesh", 0.0f);
  const float L2 = maxLength * maxLength;
  uint64_t nV = uint64_t(V.cols()), nF = uint64_t(F.cols());
  auto squaredLength = [&](uint32_t e) {
    const uint32_t f = e / 3;
    return (V.col(F(e % 3, f)) - V.col(F((e + 1) % 3, f))).squaredNorm();
  };

  tbb::concurrent_priority_queue<EdgeEntry, LongerFirst> queue;
  auto consider = [&](uint32_t e) {
    const uint32_t f = e / 3;
    if (nonManifold[F(e % 3, f)] || nonManifold[F((e + 1) % 3, f)]) return;
    const float length = squaredLength(e);
    if (length > L2 && (E2E[e] == INVALID || e < E2E[e])) queue.push({e, length});
  };
  const uint32_t edges = uint32_t(3 * nF);
  if (deterministic) {
    for (uint32_t e = 0; e < edges; ++e) consider(e);
  } else {
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0u, edges, 1024u), [&](const tbb::blocked_range<uint32_t>& r) {
      for (uint32_t e = r.begin(); e != r.end(); ++e) consider(e);
    });
  }

  auto link = [&](uint32_t a, uint32_t b) {
    E2E[a] = b;
    if (b != INVALID) E2E[b] = a;
  };
  EdgeEntry entry;
  while (queue.try_pop(entry)) {
    const uint32_t e = entry.edge;
    const float now = squaredLength(e);
    if (!(now == entry.squaredLength)) continue; // stale
    const uint32_t f0 = e / 3;
    const uint32_t A = F(e % 3, f0), B = F((e + 1) % 3, f0), C = F((e + 2) % 3, f0);
    const bool isBoundary = E2E[e] == INVALID;
    uint32_t e1 = INVALID, f1 = INVALID, D = INVALID;
    if (!isBoundary) {
      e1 = E2E[e];
      f1 = e1 / 3;
      if (f1 == f0) continue; // an edge paired within its own (degenerate) face is left alone
      D = F((e1 + 2) % 3, f1);
    }
    check_split_fits_indices(nV, nF, isBoundary);
    const uint64_t facesNeeded = nF + (isBoundary ? 1 : 2);

    const uint32_t M = uint32_t(nV);
    if (nV >= uint64_t(V.cols())) {
      const Eigen::Index cols = std::max<Eigen::Index>(1, std::min<Eigen::Index>(2 * V.cols(), INVALID));
      V.conservativeResize(V.rows(), cols);
      V2E.conservativeResize(cols);
      boundary.conservativeResize(cols);
      nonManifold.conservativeResize(cols);
    }
    V.col(M) = (V.col(A) + V.col(B)) * 0.5f;
    nonManifold[M] = false;
    boundary[M] = isBoundary;

    const uint32_t f2 = uint32_t(nF);
    const uint32_t f3 = isBoundary ? uint32_t(nF) : uint32_t(nF + 1);
    if (facesNeeded > uint64_t(F.cols())) {
      const Eigen::Index cols = std::max<Eigen::Index>(Eigen::Index(facesNeeded),
                                                       std::min<Eigen::Index>(2 * F.cols(), INVALID / 3));
      F.conservativeResize(3, cols);
      E2E.conservativeResize(3 * cols);
    }
    const uint32_t P0 = E2E[3 * f0 + (e + 2) % 3], Q0 = E2E[3 * f0 + (e + 1) % 3];
    uint32_t P1 = INVALID, Q1 = INVALID;
    if (!isBoundary) {
      P1 = E2E[3 * f1 + (e1 + 2) % 3];
      Q1 = E2E[3 * f1 + (e1 + 1) % 3];
    }
    F.col(f0) << M, C, A;
    if (!isBoundary) {
      F.col(f1) << M, A, D;
      F.col(f2) << M, D, B;
    }
    F.col(f3) << M, B, C;

    link(3 * f0, 3 * f3 + 2);
    link(3 * f0 + 1, P0);
    link(3 * f3 + 1, Q0);
    if (isBoundary) {
      E2E[3 * f0 + 2] = INVALID;
      E2E[3 * f3] = INVALID;
    } else {
      link(3 * f0 + 2, 3 * f1);
      link(3 * f1 + 1, Q1);
      link(3 * f1 + 2, 3 * f2);
      link(3 * f2 + 1, P1);
      link(3 * f2 + 2, 3 * f3);
    }
    V2E[A] = 3 * f0 + 2;
    V2E[M] = 3 * f0;
    V2E[B] = 3 * f3 + 1;
    V2E[C] = 3 * f0 + 1;
    if (!isBoundary) V2E[D] = 3 * f1 + 2;

    auto requeue = [&](uint32_t f) {
      for (uint32_t k = 0; k < 3; ++k) {
        const float length = squaredLength(3 * f + k);
        if (length > L2) queue.push({3 * f + k, length});
      }
    };
    requeue(f0);
    if (!isBoundary) {
      requeue(f2);
      requeue(f1);
    }
    requeue(f3);
    nV += 1;
    nF += isBoundary ? 1 : 2;
  }

  F.conservativeResize(3, Eigen::Index(nF));
  V.conservativeResize(V.rows(), Eigen::Index(nV));
  V2E.conservativeResize(Eigen::Index(nV));
  boundary.conservativeResize(Eigen::Index(nV));
  nonManifold.conservativeResize(Eigen::Index(nV));
  E2E.conservativeResize(Eigen::Index(3 * nF));
}

} // namespace instantMeshes
