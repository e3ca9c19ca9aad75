/*
 * Builds the coarser levels from level 0 and fills the fields with random starting values. The
 * per-level arrays grow together, so one index l addresses the same level in each of them, while
 * toUpper[l] and toLower[l] link level l to l + 1. Level 0 must be in place before build(), and
 * the levels and scale before resetSolution(). The random fields do not depend on how the work is
 * divided among threads, because each range first moves its generator to its own place in the
 * stream.
 */
#include "remesher/Hierarchy.h"

#include "remesher/Downsample.h"
#include "remesher/Pcg32.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <stdexcept>

namespace instantMeshes {
namespace {

using Range = tbb::blocked_range<uint32_t>;

void colour(const AdjacencyMatrix& adj, uint32_t n, Phases& phases, bool deterministic,
            const ProgressCallback& progress) {
  if (deterministic) generate_graph_coloring_deterministic(adj, n, phases, progress);
  else generate_graph_coloring(adj, n, phases, progress);
}

} // namespace

void init_random_tangent(const MatrixXf& N, MatrixXf& Q) {
  Q.resize(N.rows(), N.cols());
  if (N.cols() == 0) return;
  // One draw is used per vertex, so a range starting at vertex 100 skips 100 draws. Using another
  // number of draws in the loop means changing the advance as well.
  tbb::parallel_for(Range(0u, uint32_t(N.cols()), 1u), [&](const Range& r) {
    pcg32 rng;
    rng.advance(r.begin());
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const Vector3f n = N.col(i);
      const Vector3f c = tangentOf(n), b = c.cross(n);
      // A draw of 0.25 gives an angle of pi / 2, which makes Q the tangent c; a draw of 0 gives b.
      const float angle = float(double(2.0f * rng.nextFloat()) * M_PI);
      // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
      #pragma GCC diagnostic push
      #pragma GCC diagnostic ignored "-Warray-bounds"
      Q.col(i) = std::cos(angle) * b + std::sin(angle) * c;
      #pragma GCC diagnostic pop
    }
  });
}

void init_random_position(const MatrixXf& V, const MatrixXf& N, MatrixXf& O, float scale) {
  O.resize(N.rows(), N.cols());
  if (N.cols() == 0) return;
  tbb::parallel_for(Range(0u, uint32_t(N.cols()), 1u), [&](const Range& r) {
    pcg32 rng;
    // Two draws are used per vertex, hence the factor 2, computed in 64 bits so that large vertex
    // indices do not wrap.
    rng.advance(2ull * r.begin());
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const Vector3f n = N.col(i);
      const Vector3f c = tangentOf(n), b = c.cross(n);
      // Maps a draw from 0..1 to -1..1, so 0.75 becomes half of scale along b. x must be drawn
      // before y to keep the stream order.
      const float x = 2.0f * rng.nextFloat() - 1.0f;
      const float y = 2.0f * rng.nextFloat() - 1.0f;
      // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
      #pragma GCC diagnostic push
      #pragma GCC diagnostic ignored "-Warray-bounds"
      O.col(i) = V.col(i) + scale * (x * b + y * c);
      #pragma GCC diagnostic pop
    }
  });
}

MultiResolutionHierarchy::MultiResolutionHierarchy() {
  for (auto* v : {&V, &N, &O, &Q, &CQ, &CO}) v->reserve(kMaxLevels);
  for (auto* v : {&A, &CQw, &COw}) v->reserve(kMaxLevels);
  adj.reserve(kMaxLevels);
  toLower.reserve(kMaxLevels - 1);
  toUpper.reserve(kMaxLevels - 1);
}

// Throws unless exactly one consistent level is present. The loop adds at least one level, so a
// second build needs free() and a new level 0 first.
void MultiResolutionHierarchy::build(bool deterministic, const ProgressCallback& progress) {
  const bool levelZero = V.size() == 1 && N.size() == 1 && A.size() == 1 && adj.size() == 1;
  if (!levelZero || N[0].cols() != V[0].cols() || A[0].size() != V[0].cols() ||
      adj[0].empty() || adj[0].vertexCount() != uint32_t(V[0].cols()))
    throw std::runtime_error("MultiResolutionHierarchy::build: level 0 is incomplete");
  sweepLayouts.clear();
  Phases phases0;
  colour(adj[0], uint32_t(V[0].cols()), phases0, deterministic, progress);
  phases.push_back(std::move(phases0));
  totalSize = uint32_t(V[0].cols());
  // Empty constraint entries keep these arrays as long as V.
  CO.emplace_back();
  COw.emplace_back();
  CQ.emplace_back();
  CQw.emplace_back();

  // Each turn coarsens level l into l + 1, ending at a level with one vertex or at kMaxLevels
  // levels.
  for (int l = 0; l < kMaxLevels - 1; ++l) {
    MatrixXf Vp, Np;
    VectorXf Ap;
    MatrixXu upper;
    VectorXu lower;
    AdjacencyMatrix coarse =
        downsample_graph(adj[l], V[l], N[l], A[l], Vp, Np, Ap, upper, lower, deterministic, progress);
    Phases coarsePhases;
    colour(coarse, uint32_t(Vp.cols()), coarsePhases, deterministic, progress);
    totalSize += uint32_t(Vp.cols());
    // Must be read before Vp is moved from below.
    const bool single = Vp.cols() == 1;
    phases.push_back(std::move(coarsePhases));
    adj.push_back(std::move(coarse));
    V.push_back(std::move(Vp));
    N.push_back(std::move(Np));
    A.push_back(std::move(Ap));
    toUpper.push_back(std::move(upper));
    toLower.push_back(std::move(lower));
    CO.emplace_back();
    COw.emplace_back();
    CQ.emplace_back();
    CQw.emplace_back();
    if (single) break;
  }
  iterations_Q = iterations_O = -1;
  frozenQ = frozenO = false;
}

// Discards any earlier fields and unfreezes both, since frozen flags would refer to the replaced
// solution.
void MultiResolutionHierarchy::resetSolution() {
  const size_t L = V.size();
  Q.resize(L);
  O.resize(L);
  for (size_t l = 0; l < L; ++l) {
    init_random_tangent(N[l], Q[l]);
    init_random_position(V[l], N[l], O[l], scale);
  }
  frozenQ = frozenO = false;
}

// Leaves scale, the iteration counters and the frozen flags as they are; build() resets the last
// two.
void MultiResolutionHierarchy::free() {
  for (auto& a : adj) a.release();
  adj.clear();
  V.clear();
  Q.clear();
  O.clear();
  N.clear();
  A.clear();
  CQ.clear();
  CO.clear();
  CQw.clear();
  COw.clear();
  toUpper.clear();
  toLower.clear();
  phases.clear();
  sweepLayouts.clear();
  F = MatrixXu();
  E2E = VectorXu();
  totalSize = 0;
}

} // namespace instantMeshes
