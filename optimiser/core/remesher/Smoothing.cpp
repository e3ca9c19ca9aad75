/*
 * Relaxes the orientation field Q and the position field O of one hierarchy level, measures how
 * well linked vertices agree, and stores the integer part of their matches in the links. The
 * public functions pick kernels by symmetry and by the extrinsic flag and pass them to a shared
 * implementation. While a field is not frozen, its sweep copies the level into slot order, updates
 * the slots and copies the result back. Once frozenQ or frozenO is set, the sweep works on the
 * matrices directly and takes its matches from the links' ivar words. Position matching reads Q,
 * so orientations have to be settled before positions are smoothed or frozen.
 */
#include "remesher/Smoothing.h"

#include "remesher/Compat.h"
#include "remesher/CompatKernels.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace instantMeshes {
namespace {

using Range = tbb::blocked_range<uint32_t>;
using OrientationCompat = Vec3Pair (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&);
using OrientationIndex = IntPair (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&);
using RotateBy = Vector3f (*)(const Vector3f&, const Vector3f&, int);
using PositionCompat = Vec3Pair (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&,
                                    const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&, float, float);
using PositionIndex = Vec2iPair (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&,
                                    const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&, float, float,
                                    float*);
using PositionRound = Vector3f (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&, float, float);

// A vector whose squared length is zero comes back unchanged instead of becoming NaN, so a vertex
// without a direction contributes zeros to later products.
inline Vector3f normalisedOrSame(const Vector3f& v) {
  const float sq = v.squaredNorm();
  return sq > 0.0f ? Vector3f(v / std::sqrt(sq)) : v;
}

// Removing the part along n leaves a tangent vector only if n has unit length. For n = (0,0,1) and
// s = (3,4,5) the dot product is 5, s becomes (3,4,0) with length 5, and the result is
// (0.6,0.8,0). A remainder no longer than kSmall is returned unscaled, since dividing by it would
// magnify rounding noise, so the result is not guaranteed to have unit length.
inline Vector3f projectAndNormalise(Vector3f s, const Vector3f& n) {
  s -= n * n.dot(s);
  const float len = s.norm();
  if (len > kSmall) s /= len;
  return s;
}

[[noreturn]] void badRosy(int rosy) {
  throw std::runtime_error("Invalid rotation symmetry type " + std::to_string(rosy) + "!");
}
[[noreturn]] void badPosy(int posy) {
  throw std::runtime_error("Invalid position symmetry type " + std::to_string(posy) + "!");
}

// Sets both outputs or throws. The public functions call it before they touch a field, so it also
// serves as their check of rosy.
void selectOrientation(bool extrinsic, int rosy, OrientationCompat& compat, RotateBy& rotate) {
  switch (rosy) {
  case 2:
    compat = extrinsic ? compat_orientation_extrinsic_2 : compat_orientation_intrinsic_2;
    rotate = rotate180_by;
    break;
  case 4:
    compat = extrinsic ? compat_orientation_extrinsic_4 : compat_orientation_intrinsic_4;
    rotate = rotate90_by;
    break;
  case 6:
    compat = extrinsic ? compat_orientation_extrinsic_6 : compat_orientation_intrinsic_6;
    rotate = rotate60_by;
    break;
  default: badRosy(rosy);
  }
}

// The position counterpart of selectOrientation: once it has returned, posy is known to be 3 or 4.
void selectPosition(bool extrinsic, int posy, PositionCompat& compat, PositionRound& round) {
  switch (posy) {
  case 4:
    compat = extrinsic ? compat_position_extrinsic_4 : compat_position_intrinsic_4;
    round = position_round_4;
    break;
  case 3:
    compat = extrinsic ? compat_position_extrinsic_3 : compat_position_intrinsic_3;
    round = position_round_3;
    break;
  default: badPosy(posy);
  }
}

// Vertices of one class never link to each other, so the updates of a class
// are independent and any split of it gives the same values. A class is cut
// into about four ranges per worker, at most 1024 and at least 64 vertices
// each: the classes of the coarser levels hold only a few thousand vertices,
// and ranges of 1024 would leave most workers idle there.
uint32_t classGrain(uint32_t size, uint32_t workers) {
  // The inner max keeps the divisor from being zero. With 8 workers, 8000 vertices give 8000 / 32
  // = 250 per range, 1000 vertices give 31, raised to 64, and 100000 give 3125, cut to 1024.
  const uint32_t share = size / (4u * std::max(workers, 1u));
  return std::clamp(share, 64u, 1024u);
}

// Runs `update` for every vertex, class after class, each class in parallel.
template <typename Update>
void sweep(const Phases& phases, const SmoothingProgress& progress, Update&& update) {
  const uint32_t workers = uint32_t(std::max(tbb::this_task_arena::max_concurrency(), 1));
  // parallel_for returns only when the whole class is updated, so the next class reads finished
  // values. Letting two classes overlap would have linked vertices read and written at the same
  // time.
  for (const std::vector<uint32_t>& phase : phases) {
    const uint32_t size = uint32_t(phase.size());
    if (size > 0) {
      tbb::parallel_for(Range(0u, size, classGrain(size, workers)), [&](const Range& r) {
        for (uint32_t k = r.begin(); k != r.end(); ++k) update(phase[k]);
      });
    }
    // Runs on the calling thread between classes, with 0 for an empty class. The callback must
    // hold a target, because calling an empty std::function throws std::bad_function_call.
    progress(size);
  }
}

// The level's sweep layout, made on first use and again whenever the level's
// adjacency or colour classes are no longer the ones it was made from.
const SweepLayout& layoutOf(MultiResolutionHierarchy& mRes, int level) {
  // The resize can move the stored layouts, so it has to come before the reference below is taken.
  // References returned earlier do not survive it.
  if (mRes.sweepLayouts.size() < mRes.adj.size()) mRes.sweepLayouts.resize(mRes.adj.size());
  SweepLayout& layout = mRes.sweepLayouts[size_t(level)];
  const uint32_t n = uint32_t(mRes.V[level].cols());
  // The test is given the vertex count but not the coordinates, so moving vertices without
  // changing links or classes is no reason to rebuild.
  if (!layout.matches(mRes.adj[level], n, mRes.phases[level]))
    layout.build(mRes.adj[level], mRes.V[level], mRes.phases[level]);
  return layout;
}

// The slot loops index columns through layout.order, so an array of the wrong size has to be
// stopped here, before the parallel copies start.
void requireColumns(const MatrixXf& M, uint32_t n, const char* what) {
  if (uint32_t(M.cols()) != n)
    throw std::runtime_error(std::string("Smoothing: ") + what + " does not match the level's vertex count");
}
void requireColumns(const VectorXf& M, uint32_t n, const char* what) {
  if (uint32_t(M.size()) != n)
    throw std::runtime_error(std::string("Smoothing: ") + what + " does not match the level's vertex count");
}

// What a free sweep reads of a neighbour, together in one record per slot so
// that a link fetches one or two cache lines instead of one per array.
struct OrientationSlot {
  // During a free sweep only q is rewritten; n stays as it was copied.
  Vector3f q, n;
};
struct PositionSlot {
  Vector3f v, n, q, o; // q normalised
};

// Runs body(k) for every slot k in parallel (the copies into and out of the
// slot order).
template <typename Body>
void forEachSlot(const SweepLayout& layout, Body&& body) {
  // A body may write to slot k and to column layout.order[k] only. The parallel copy back relies
  // on order naming each vertex once, otherwise two tasks could write the same column.
  tbb::parallel_for(Range(0u, layout.size(), 2048u), [&](const Range& r) {
    for (uint32_t k = r.begin(); k != r.end(); ++k) body(k);
  });
}

// Compat and Rotate are function pointers or, for the extrinsic forms, inline
// kernels; both compute the same values.
template <typename Compat, typename Rotate>
void optimize_orientations_impl(MultiResolutionHierarchy& mRes, int level, Compat compat, Rotate rotate,
                                const SmoothingProgress& progress) {
  const AdjacencyMatrix& adj = mRes.adj[level];
  const MatrixXf& N = mRes.N[level];
  const MatrixXf& CQ = mRes.CQ[level];
  const VectorXf& CQw = mRes.CQw[level];
  MatrixXf& Q = mRes.Q[level];
  // An empty CQw means the level has no orientation constraints; CQ is then neither checked nor
  // read.
  const bool constrained = CQw.size() > 0;
  // With frozen rotations no matching takes place: the stored quarter turns decide which
  // representative of a neighbour is averaged. Constraints are not applied on this path.
  if (mRes.frozenQ) {
    sweep(mRes.phases[level], progress, [&](uint32_t i) {
      const Vector3f ni = N.col(i);
      // The sum starts at zero, not at the vertex's own direction, so the new value depends on the
      // neighbours alone.
      Vector3f s = Vector3f::Zero();
      float W = 0.0f;
      for (const Link* l = adj[i]; l != adj[i + 1]; ++l) {
        const float w = l->weight;
        // A link of weight zero would add nothing to s or W, so its two rotations are saved.
        if (w == 0.0f) continue;
        const uint32_t j = l->id;
        // Half 1 of the word holds the neighbour's turn and half 0 the turn of vertex i. The
        // neighbour is turned by its own amount about its normal, then turned back by i's amount,
        // which is why the second axis is -ni. With equal normals, 3 for the neighbour and 1 for
        // i, the net effect is two quarter turns, so the neighbour's direction enters reversed.
        Vector3f t = rotate(Q.col(j), N.col(j), ivar::rot(ivar::half(l->ivar, 1)));
        t = rotate(t, -ni, ivar::rot(ivar::half(l->ivar, 0)));
        s += w * t;
        W += w;
      }
      s = projectAndNormalise(s, ni);
      // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
      #pragma GCC diagnostic push
      #pragma GCC diagnostic ignored "-Warray-bounds"
      if (W > 0.0f) Q.col(i) = s;
      #pragma GCC diagnostic pop
    });
    return;
  }
  // The free sweep runs on the level's slots: the same updates with the same
  // values, neighbours near each other in memory.
  const SweepLayout& layout = layoutOf(mRes, level);
  const uint32_t n = layout.size();
  requireColumns(N, n, "N");
  requireColumns(Q, n, "Q");
  if (constrained) {
    requireColumns(CQ, n, "CQ");
    requireColumns(CQw, n, "CQw");
  }
  // The sweep changes only these copies, and Q is written after the last class. If the progress
  // callback throws, Q still holds its old values.
  std::vector<OrientationSlot> slots(n);
  std::vector<float> cqw(constrained ? n : 0);
  forEachSlot(layout, [&](uint32_t k) {
    const uint32_t i = layout.order[k];
    slots[k].q = Q.col(i);
    slots[k].n = N.col(i);
    if (constrained) cqw[k] = CQw[i];
  });
  const SweepLink* links = layout.links.data();
  const uint64_t* start = layout.linkStart.data();
  // layout.phases lists slot numbers, not vertex numbers. Data that was not copied into slots,
  // such as CQ, must be looked up through layout.order[k].
  sweep(layout.phases, progress, [&](uint32_t k) {
    const Vector3f ni = slots[k].n;
    Vector3f s = slots[k].q;
    float W = 0.0f;
    for (const SweepLink* l = links + start[k]; l != links + start[k + 1]; ++l) {
      const float w = l->weight;
      const OrientationSlot& other = slots[l->slot];
      // The running mean s is also the reference for the next match, so the order of a vertex's
      // links influences the result and must stay the same for reproducible output.
      const Vec3Pair m = compat(s, ni, other.q, other.n);
      // W is 0 at the first link, so the vertex's own direction steers that match but drops out of
      // the mean. Later neighbours are weighed against the total so far: with W = 3 and w = 1 the
      // old mean counts three parts to one. There is no division by the new total because
      // normalising removes the factor.
      s = projectAndNormalise(m.first * W + m.second * w, ni);
      W += w;
    }
    if (constrained && cqw[k] != 0.0f) {
      const float cw = cqw[k];
      // The constraint belongs to the same vertex, so ni serves as both normals. Matching first
      // keeps the blend from mixing two different representatives. A weight of 0.25 gives three
      // parts smoothed direction to one part constraint, and a weight of 1 leaves the constraint
      // alone.
      const Vec3Pair m = compat(s, ni, CQ.col(layout.order[k]), ni);
      s = projectAndNormalise(m.first * (1.0f - cw) + m.second * cw, ni);
    }
    // A vertex whose link weights sum to zero keeps its previous direction, and a constraint alone
    // does not move it.
    if (W > 0.0f) slots[k].q = s;
  });
  forEachSlot(layout, [&](uint32_t k) { Q.col(layout.order[k]) = slots[k].q; });
}

template <typename Compat, typename Round>
void optimize_positions_impl(MultiResolutionHierarchy& mRes, int level, Compat compat, Round round,
                             const SmoothingProgress& progress) {
  const AdjacencyMatrix& adj = mRes.adj[level];
  const MatrixXf& V = mRes.V[level];
  const MatrixXf& N = mRes.N[level];
  const MatrixXf& Q = mRes.Q[level];
  const MatrixXf& CQ = mRes.CQ[level];
  const MatrixXf& CO = mRes.CO[level];
  const VectorXf& COw = mRes.COw[level];
  MatrixXf& O = mRes.O[level];
  // scale is the length of one lattice step and must not be zero, since its inverse is handed to
  // the kernels.
  const float scale = mRes.scale, inv = 1.0f / mRes.scale;
  const bool constrained = COw.size() > 0;
  if (mRes.frozenO) {
    sweep(mRes.phases[level], progress, [&](uint32_t i) {
      const Vector3f ni = N.col(i), vi = V.col(i);
      const Vector3f qi = normalisedOrSame(Q.col(i));
      // With unit ni and a unit tangent qi, this cross product gives the second lattice axis,
      // perpendicular to both.
      const Vector3f ti = ni.cross(qi);
      Vector3f s = Vector3f::Zero();
      float W = 0.0f;
      for (const Link* l = adj[i]; l != adj[i + 1]; ++l) {
        const float w = l->weight;
        if (w == 0.0f) continue;
        const uint32_t j = l->id;
        const Vector3f nj = N.col(j);
        const Vector3f qj = normalisedOrSame(Q.col(j));
        const Vector3f tj = nj.cross(qj);
        const uint16_t hi = ivar::half(l->ivar, 0), hj = ivar::half(l->ivar, 1);
        // Moves the neighbour's lattice point by the stored whole steps: those of half 1 are added
        // along j's axes, those of half 0 are taken off along i's axes. With scale 2, equal
        // frames, (1,0) for j and (0,1) for i, the point moves 2 along q and -2 along t.
        const Vector3f e = O.col(j) + (qj * float(ivar::tx(hj)) + tj * float(ivar::ty(hj)) -
                                       qi * float(ivar::tx(hi)) - ti * float(ivar::ty(hi))) * scale;
        s += w * e;
        W += w;
      }
      // The mean is shifted along ni into the tangent plane through vi. It is not rounded to
      // another lattice point, because that would no longer agree with the steps stored in the
      // links.
      if (W > 0.0f) {
        s /= W;
        s -= ni * ni.dot(s - vi);
        O.col(i) = s;
      }
    });
    return;
  }
  // The free sweep runs on the level's slots (see the orientations). Q stays
  // fixed during the sweep: each direction is normalised once as it is
  // copied, instead of once per link that reads it.
  const SweepLayout& layout = layoutOf(mRes, level);
  const uint32_t n = layout.size();
  requireColumns(V, n, "V");
  requireColumns(N, n, "N");
  requireColumns(Q, n, "Q");
  requireColumns(O, n, "O");
  if (constrained) {
    requireColumns(CQ, n, "CQ");
    requireColumns(CO, n, "CO");
    requireColumns(COw, n, "COw");
  }
  std::vector<PositionSlot> slots(n);
  std::vector<float> cow(constrained ? n : 0);
  forEachSlot(layout, [&](uint32_t k) {
    const uint32_t i = layout.order[k];
    PositionSlot& slot = slots[k];
    slot.v = V.col(i);
    slot.n = N.col(i);
    slot.q = normalisedOrSame(Q.col(i));
    slot.o = O.col(i);
    if (constrained) cow[k] = COw[i];
  });
  const SweepLink* links = layout.links.data();
  const uint64_t* start = layout.linkStart.data();
  sweep(layout.phases, progress, [&](uint32_t k) {
    const PositionSlot& self = slots[k];
    const Vector3f ni = self.n, vi = self.v;
    const Vector3f qi = self.q;
    Vector3f s = self.o;
    float W = 0.0f;
    for (const SweepLink* l = links + start[k]; l != links + start[k + 1]; ++l) {
      const float w = l->weight;
      const PositionSlot& other = slots[l->slot];
      // The current mean s stands in for the vertex's own lattice point, so each neighbour is
      // matched against the result of the links before it.
      const Vec3Pair m = compat(vi, ni, qi, s, other.v, other.n, other.q, other.o, scale, inv);
      s = m.first * W + m.second * w;
      W += w;
      // A position, unlike a direction, cannot be left as an unscaled sum, because the next compat
      // call reads s as a point. Along one axis, s = 1 with W = 2 and a neighbour at 4 with w = 1
      // give the sum 6, W = 3 and a mean of 2.
      if (W > kSmall) s /= W;
      // Matched points of two vertices need not lie in one tangent plane, so the mean is put back
      // into this vertex's plane before the next match.
      s -= ni * ni.dot(s - vi);
    }
    if (constrained && cow[k] != 0.0f) {
      const uint32_t i = layout.order[k];
      const float cw = cow[k];
      const Vector3f cq = CQ.col(i);
      Vector3f d = CO.col(i) - s;
      // Only the offset across cq is corrected, so the point stays free to slide along the
      // constraint direction. With an offset of (3,4,0), cq = (1,0,0) and a weight of 0.5, d
      // becomes (0,4,0) and s moves by (0,2,0). This needs a unit cq; a zero cq leaves the offset
      // whole and pulls the point in both directions.
      d -= cq * cq.dot(d);
      s += cw * d;
      s -= ni * ni.dot(s - vi);
    }
    // Rounding waits until the links and the constraint have been applied, so the running mean is
    // not snapped between links. As with orientations, a weight sum of zero leaves the old value.
    if (W > 0.0f) slots[k].o = round(s, qi, ni, vi, scale, inv);
  });
  forEachSlot(layout, [&](uint32_t k) { O.col(layout.order[k]) = slots[k].o; });
}

// Polynomial approximation of the arc cosine for |x|, with negative x mirrored by acos(x) = pi -
// acos(-x). x must lie in [-1, 1], as the root turns NaN outside it. For x = 0 the polynomial
// gives 1.5707288, about 90 degrees; for x = -1 the root is zero and g adds pi, giving 180.
float fastAcosDegrees(float x) {
  const float g = x < 0.0f ? 1.0f : 0.0f;
  const float y = std::abs(x);
  float r = ((-0.0187293f * y + 0.074261f) * y - 0.2121144f) * y + 1.5707288f;
  r = r * std::sqrt(1.0f - y);
  r = r - 2.0f * g * r;
  const float radians = g * 3.1415927f + r;
  return float(double(radians * 180.0f) / M_PI);
}

uint64_t linkCount(const MultiResolutionHierarchy& mRes, int level) {
  return mRes.adj[level].linkCount();
}

} // namespace

void optimize_orientations(MultiResolutionHierarchy& mRes, int level, bool extrinsic, int rosy,
                           const SmoothingProgress& progress) {
  OrientationCompat compat = nullptr;
  RotateBy rotate = nullptr;
  selectOrientation(extrinsic, rosy, compat, rotate);
  // The intrinsic kernels run through function pointers. The extrinsic ones below are lambdas,
  // each with a type of its own, so the sweep is instantiated per kernel and the call inside the
  // link loop can be inlined.
  if (!extrinsic) return optimize_orientations_impl(mRes, level, compat, rotate, progress);
  using V3 = const Vector3f&;
  switch (rosy) {
  case 2:
    return optimize_orientations_impl(
        mRes, level, [](V3 q0, V3, V3 q1, V3) { return compat_kernels::orientation_extrinsic_2(q0, q1); }, rotate,
        progress);
  case 4:
    return optimize_orientations_impl(
        mRes, level, [](V3 q0, V3 n0, V3 q1, V3 n1) { return compat_kernels::orientation_extrinsic_4(q0, n0, q1, n1); },
        rotate, progress);
  // Only 6 can arrive here, as selectOrientation has already thrown for values other than 2, 4 and
  // 6.
  default:
    return optimize_orientations_impl(
        mRes, level, [](V3 q0, V3 n0, V3 q1, V3 n1) { return compat_kernels::orientation_extrinsic_6(q0, n0, q1, n1); },
        rotate, progress);
  }
}

void optimize_positions(MultiResolutionHierarchy& mRes, int level, bool extrinsic, int posy,
                        const SmoothingProgress& progress) {
  PositionCompat compat = nullptr;
  PositionRound round = nullptr;
  selectPosition(extrinsic, posy, compat, round);
  if (!extrinsic) return optimize_positions_impl(mRes, level, compat, round, progress);
  using V3 = const Vector3f&;
  if (posy == 3) {
    return optimize_positions_impl(
        mRes, level,
        [](V3 p0, V3 n0, V3 q0, V3 o0, V3 p1, V3 n1, V3 q1, V3 o1, float scale, float invScale) {
          Vector3f r0, r1;
          Vector2i c0, c1;
          float cost;
          // The template argument is true for symmetry 3 and false for symmetry 4. The search also
          // reports integer cells and a cost, but averaging needs only the two matched points.
          compat_kernels::extrinsicPositionSearch<true>(p0, n0, q0, o0, p1, n1, q1, o1, scale, invScale, r0, r1, c0,
                                                        c1, cost);
          return Vec3Pair(r0, r1);
        },
        [](V3 o, V3 q, V3 n, V3 p, float scale, float invScale) {
          float u, v;
          return compat_kernels::round3(o, q, n, p, scale, invScale, u, v);
        },
        progress);
  }
  return optimize_positions_impl(
      mRes, level,
      [](V3 p0, V3 n0, V3 q0, V3 o0, V3 p1, V3 n1, V3 q1, V3 o1, float scale, float invScale) {
        Vector3f r0, r1;
        Vector2i c0, c1;
        float cost;
        compat_kernels::extrinsicPositionSearch<false>(p0, n0, q0, o0, p1, n1, q1, o1, scale, invScale, r0, r1, c0, c1,
                                                       cost);
        return Vec3Pair(r0, r1);
      },
      [](V3 o, V3 q, V3 n, V3 p, float scale, float invScale) {
        float a, b;
        return compat_kernels::round4(o, q, n, p, scale, invScale, a, b);
      },
      progress);
}

// Matches are computed afresh from Q even when the field is frozen, so the result does not show
// the rotations stored in the links. TBB may split the range differently from run to run, and
// since float addition is not associative, the last digits can vary.
float error_orientations(MultiResolutionHierarchy& mRes, int level, bool extrinsic, int rosy) {
  OrientationCompat compat = nullptr;
  RotateBy rotate = nullptr;
  selectOrientation(extrinsic, rosy, compat, rotate);
  const AdjacencyMatrix& adj = mRes.adj[level];
  const MatrixXf& N = mRes.N[level];
  const MatrixXf& Q = mRes.Q[level];
  const float sum = tbb::parallel_reduce(
      Range(0u, uint32_t(Q.cols()), 1024u), 0.0f,
      [&](const Range& r, float acc) {
        for (uint32_t i = r.begin(); i != r.end(); ++i) {
          const Vector3f qi = normalisedOrSame(Q.col(i));
          for (const Link* l = adj[i]; l != adj[i + 1]; ++l) {
            const Vector3f qj = normalisedOrSame(Q.col(l->id));
            const Vec3Pair m = compat(qi, N.col(i), qj, N.col(l->id));
            // Rounding can lift the dot product of two unit vectors slightly above 1, which would
            // make the square root in fastAcosDegrees NaN.
            const float angle = fastAcosDegrees(std::min(m.first.dot(m.second), 1.0f));
            acc += angle * angle;
          }
        }
        return acc;
      },
      [](float a, float b) { return a + b; });
  // The level needs at least one link; with none this is 0 / 0 and yields NaN.
  return float(double(sum) / double(float(linkCount(mRes, level))));
}

// Sums squared distances between matched lattice points. They are not divided by scale, so errors
// taken at different scales are not directly comparable.
float error_positions(MultiResolutionHierarchy& mRes, int level, bool extrinsic, int posy) {
  PositionCompat compat = nullptr;
  PositionRound round = nullptr;
  selectPosition(extrinsic, posy, compat, round);
  const AdjacencyMatrix& adj = mRes.adj[level];
  const MatrixXf& V = mRes.V[level];
  const MatrixXf& N = mRes.N[level];
  const MatrixXf& Q = mRes.Q[level];
  const MatrixXf& O = mRes.O[level];
  const float scale = mRes.scale, inv = 1.0f / mRes.scale;
  const float sum = tbb::parallel_reduce(
      Range(0u, uint32_t(Q.cols()), 1024u), 0.0f,
      [&](const Range& r, float acc) {
        for (uint32_t i = r.begin(); i != r.end(); ++i) {
          const Vector3f qi = normalisedOrSame(Q.col(i));
          for (const Link* l = adj[i]; l != adj[i + 1]; ++l) {
            const uint32_t j = l->id;
            const Vector3f qj = normalisedOrSame(Q.col(j));
            const Vec3Pair m = compat(V.col(i), N.col(i), qi, O.col(i), V.col(j), N.col(j), qj, O.col(j), scale, inv);
            const Vector3f d = m.first - m.second;
            acc += float(double(d.x()) * d.x() + double(d.y()) * d.y() + double(d.z()) * d.z());
          }
        }
        return acc;
      },
      [](float a, float b) { return float(double(a) + double(b)); });
  return float(double(sum) / double(linkCount(mRes, level)));
}

void freeze_ivars_orientations(MultiResolutionHierarchy& mRes, int level, bool extrinsic, int rosy) {
  // Returning before the flag is set keeps symmetries 2 and 6 on the free sweep.
  if (rosy != 4) return;
  const OrientationIndex compat = extrinsic ? compat_orientation_extrinsic_index_4 : compat_orientation_intrinsic_index_4;
  const AdjacencyMatrix& adj = mRes.adj[level];
  const MatrixXf& N = mRes.N[level];
  const MatrixXf& Q = mRes.Q[level];
  tbb::parallel_for(Range(0u, uint32_t(Q.cols()), 1024u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const Vector3f qi = normalisedOrSame(Q.col(i));
      // A task writes only the links in its own vertices' lists and reads Q and N, so no locking
      // is needed. The two directions of an edge are matched separately, each from its own end.
      for (Link* l = adj[i]; l != adj[i + 1]; ++l) {
        const Vector3f qj = normalisedOrSame(Q.col(l->id));
        const IntPair value = compat(qi, N.col(i), qj, N.col(l->id));
        uint32_t word = l->ivar;
        // Only the rotation part of a half is replaced; a translation already stored there is
        // kept. The mask brings turns into 0..3, so -1 becomes 3, the same direction.
        word = ivar::withHalf(word, 0, ivar::withRot(ivar::half(word, 0), value.first & 3));
        word = ivar::withHalf(word, 1, ivar::withRot(ivar::half(word, 1), value.second & 3));
        l->ivar = word;
      }
    }
  });
  // The flag covers the whole hierarchy while only this level's links were filled. Sweeps on
  // another level will also read stored rotations from now on, so that level's links must have
  // theirs first.
  mRes.frozenQ = true;
}

void freeze_ivars_positions(MultiResolutionHierarchy& mRes, int level, bool extrinsic, int posy) {
  if (posy != 4) return;
  // The index form returns whole lattice steps for both ends instead of matched points. They are
  // counted along the current Q from the current O, so replacing either field afterwards makes the
  // stored steps meaningless.
  const PositionIndex compat = extrinsic ? compat_position_extrinsic_index_4 : compat_position_intrinsic_index_4;
  const AdjacencyMatrix& adj = mRes.adj[level];
  const MatrixXf& V = mRes.V[level];
  const MatrixXf& N = mRes.N[level];
  const MatrixXf& Q = mRes.Q[level];
  const MatrixXf& O = mRes.O[level];
  const float scale = mRes.scale, inv = 1.0f / mRes.scale;
  tbb::parallel_for(Range(0u, uint32_t(Q.cols()), 1024u), [&](const Range& r) {
    for (uint32_t i = r.begin(); i != r.end(); ++i) {
      const Vector3f qi = normalisedOrSame(Q.col(i));
      for (Link* l = adj[i]; l != adj[i + 1]; ++l) {
        const uint32_t j = l->id;
        const Vector3f qj = normalisedOrSame(Q.col(j));
        const Vec2iPair value =
            compat(V.col(i), N.col(i), qi, O.col(i), V.col(j), N.col(j), qj, O.col(j), scale, inv, nullptr);
        uint32_t word = l->ivar;
        // The rotation stored by freeze_ivars_orientations shares this half and has to survive, so
        // the old half is read and only its translation changed.
        word = ivar::withHalf(word, 0, ivar::withTranslation(ivar::half(word, 0), value.first.x(), value.first.y()));
        word = ivar::withHalf(word, 1, ivar::withTranslation(ivar::half(word, 1), value.second.x(), value.second.y()));
        l->ivar = word;
      }
    }
  });
  // As with frozenQ, this switches position sweeps on every level to the stored integers.
  mRes.frozenO = true;
}

} // namespace instantMeshes
