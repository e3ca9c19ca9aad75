/*
 * Splits long edges at their midpoints, longest queued edge first, and keeps the connectivity
 * tables in step until the queue is empty. Edge e is the side of face e / 3 that starts at corner
 * e % 3, and E2E maps it to its twin or to INVALID on the boundary. A first pass queues the edges
 * above the limit; a serial loop then pops one, rewrites its one or two faces, appends as many new
 * ones and queues their long sides. In deterministic mode the fill is serial too, which fixes the
 * order of equal lengths.
 */
#include "remesher/Subdivide.h"

#include <tbb/blocked_range.h>
#include <tbb/concurrent_priority_queue.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace instantMeshes {
namespace {

// squaredLength is the value at the time of the push. Entries are not removed when a split changes
// their edge; the loop detects them by comparing this value with the current length.
struct EdgeEntry {
  uint32_t edge;
  float squaredLength;
};

// Acts as a "less than", which puts the longest edge on top of a max-heap. Equal lengths count as
// neither, so ties depend on the order of pushes and pops.
struct LongerFirst {
  bool operator()(const EdgeEntry& a, const EdgeEntry& b) const { return a.squaredLength < b.squaredLength; }
};

// The edge queue for a serial fill: a binary max-heap with the sift steps of
// tbb::concurrent_priority_queue used from one thread (sift-up on push; on
// pop the last entry sinks from the root and stops above the first child that
// is not longer than it), so entries of equal length leave in the same order
// without an aggregator taken per operation.
class SerialEdgeHeap {
public:
  // Shorter parents move down into a hole until the entry fits. Pushing 8 onto 9, 4, 7 starts at
  // index 3, moves the 4 down from index 1, stops below the 9 and gives 9, 8, 7, 4.
  void push(const EdgeEntry& entry) {
    size_t pos = data_.size();
    data_.push_back(entry);
    while (pos > 0) {
      const size_t parent = (pos - 1) >> 1;
      if (!longer_(data_[parent], entry)) break;
      data_[pos] = data_[parent];
      pos = parent;
    }
    data_[pos] = entry;
  }

  bool try_pop(EdgeEntry& entry) {
    if (data_.empty()) return false;
    entry = data_[0];
    const size_t n = data_.size();
    // The last entry stays in the array while the hole sinks and can itself be picked as a child.
    // The hole then ends in the final position, which pop_back removes; a heap of one entry works
    // the same way.
    const EdgeEntry last = data_[n - 1];
    const EdgeEntry* base = data_.data();
    size_t pos = 0, child = 1;
    while (child < n) {
      // The last entry is short and usually sinks to the bottom: fetch the
      // next two levels below this pair while it is compared.
      __builtin_prefetch(base + std::min(4 * pos + 3, n - 1));
      __builtin_prefetch(base + std::min(8 * pos + 7, n - 1));
      __builtin_prefetch(base + std::min(8 * pos + 14, n - 1));
      // The longer child, right only when strictly longer; chosen without a
      // branch, as the outcome is a coin toss.
      size_t target = child;
      if (child + 1 < n) target += size_t(longer_(data_[child], data_[child + 1]));
      if (longer_(data_[target], last)) break;
      data_[pos] = data_[target];
      pos = target;
      child = 2 * pos + 1;
    }
    data_[pos] = last;
    data_.pop_back();
    return true;
  }

private:
  std::vector<EdgeEntry> data_;
  LongerFirst longer_;
};

} // namespace

// INVALID is reserved as a marker, so vertex and edge indices must stay below it. The sums are
// 64-bit and cannot wrap before the comparison. It is called before a split alters any table.
void check_split_fits_indices(uint64_t vertices, uint64_t faces, bool boundaryEdge) {
  const uint64_t facesNeeded = faces + (boundaryEdge ? 1 : 2);
  if (vertices >= INVALID || 3 * facesNeeded >= INVALID)
    throw std::length_error("Subdivision would exceed 32-bit indices");
}

namespace {

template <class Queue>
void subdivideWith(Queue& queue, MatrixXu& F, MatrixXf& V, VectorXu& V2E, VectorXu& E2E, VectorXb& boundary,
                   VectorXb& nonManifold, float maxLength, bool deterministic) {
  const float L2 = maxLength * maxLength;
  uint64_t nV = uint64_t(V.cols()), nF = uint64_t(F.cols());
  auto squaredLength = [&](uint32_t e) {
    const uint32_t f = e / 3;
    return (V.col(F(e % 3, f)) - V.col(F((e + 1) % 3, f))).squaredNorm();
  };

  auto consider = [&](uint32_t e) {
    const uint32_t f = e / 3;
    if (nonManifold[F(e % 3, f)] || nonManifold[F((e + 1) % 3, f)]) return;
    const float length = squaredLength(e);
    // An interior edge is queued by its lower-numbered half only: with halves 4 and 10, edge 4
    // goes in and 10 does not.
    if (length > L2 && (E2E[e] == INVALID || e < E2E[e])) queue.push({e, length});
  };
  const uint32_t edges = uint32_t(3 * nF);
  // SerialEdgeHeap has no locking, so it must be filled from one thread; the index order also
  // settles ties.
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
    // After a split the same index can name a different side. Exact comparison works because
    // unchanged endpoints give the same value again. A reused index of equal length is still above
    // the limit, so splitting it is valid.
    if (!(now == entry.squaredLength)) continue; // stale
    const uint32_t f0 = e / 3;
    // The edge runs from A to B with C opposite; in the twin face it runs from B to A with D
    // opposite.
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
    // During the loop the column count is capacity and nV the number in use. Doubling keeps
    // copying rare, and the four per-vertex arrays must grow together.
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

    // With 10 faces, an interior split gives f2 = 10 and f3 = 11. A boundary split adds one face,
    // so f3 = 10 and f2 goes unused.
    const uint32_t f2 = uint32_t(nF);
    const uint32_t f3 = isBoundary ? uint32_t(nF) : uint32_t(nF + 1);
    if (facesNeeded > uint64_t(F.cols())) {
      const Eigen::Index cols = std::max<Eigen::Index>(Eigen::Index(facesNeeded),
                                                       std::min<Eigen::Index>(2 * F.cols(), INVALID / 3));
      F.conservativeResize(3, cols);
      E2E.conservativeResize(3 * cols);
    }
    // The neighbours across the outer sides must be read before the relinking below overwrites
    // their entries: P0 lies across C-A, Q0 across B-C, P1 across D-B and Q1 across A-D.
    const uint32_t P0 = E2E[3 * f0 + (e + 2) % 3], Q0 = E2E[3 * f0 + (e + 1) % 3];
    uint32_t P1 = INVALID, Q1 = INVALID;
    if (!isBoundary) {
      P1 = E2E[3 * f1 + (e1 + 2) % 3];
      Q1 = E2E[3 * f1 + (e1 + 1) % 3];
    }
    // M is corner 0 of each rewritten face and the winding is kept. Side 1 is therefore the outer
    // side, and sides 0 and 2 meet at M, which the link calls rely on.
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
    // The old entries may name sides that now start at another vertex, so each corner gets a side
    // that starts at it.
    V2E[A] = 3 * f0 + 2;
    V2E[M] = 3 * f0;
    V2E[B] = 3 * f3 + 1;
    V2E[C] = 3 * f0 + 1;
    if (!isBoundary) V2E[D] = 3 * f1 + 2;

    // Sides are pushed without the lower-half test, so an inner edge may be queued from both
    // faces. The length check in the loop sorts out entries that a split has outdated.
    auto requeue = [&](uint32_t f) {
      for (uint32_t k = 0; k < 3; ++k) {
        const float length = squaredLength(3 * f + k);
        if (length > L2) queue.push({3 * f + k, length});
      }
    };
    // The order of these calls decides how equal lengths are popped, so changing it changes
    // deterministic results.
    requeue(f0);
    if (!isBoundary) {
      requeue(f2);
      requeue(f1);
    }
    requeue(f3);
    nV += 1;
    nF += isBoundary ? 1 : 2;
  }

  // Cuts the spare capacity, so that column counts again equal the numbers of vertices and faces.
  F.conservativeResize(3, Eigen::Index(nF));
  V.conservativeResize(V.rows(), Eigen::Index(nV));
  V2E.conservativeResize(Eigen::Index(nV));
  boundary.conservativeResize(Eigen::Index(nV));
  nonManifold.conservativeResize(Eigen::Index(nV));
  E2E.conservativeResize(Eigen::Index(3 * nF));
}

} // namespace

void subdivide(MatrixXu& F, MatrixXf& V, VectorXu& V2E, VectorXu& E2E, VectorXb& boundary, VectorXb& nonManifold,
               float maxLength, bool deterministic, const ProgressCallback& progress) {
  if (progress) progress("Subdividing mesh", 0.0f);
  // The concurrent queue is needed only for the parallel fill; splitting is serial in both cases.
  if (deterministic) {
    SerialEdgeHeap queue;
    subdivideWith(queue, F, V, V2E, E2E, boundary, nonManifold, maxLength, true);
  } else {
    tbb::concurrent_priority_queue<EdgeEntry, LongerFirst> queue;
    subdivideWith(queue, F, V, V2E, E2E, boundary, nonManifold, maxLength, false);
  }
}

} // namespace instantMeshes
