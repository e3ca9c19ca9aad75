// Constraints of the hierarchy and the upward transfer of constraints and of
// the orientation field (MultiResolutionHierarchy's clearConstraints,
// propagateConstraints and propagateSolution).
#include "remesher/Compat.h"
#include "remesher/Hierarchy.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <stdexcept>

namespace instantMeshes {
namespace {

using Range = tbb::blocked_range<uint32_t>;
using OrientationMatch = Vec3Pair (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&);
using PositionMatch = Vec3Pair (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&,
                                   const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&, float, float);

// The 2-fold match shares the signature that takes normals, so one pointer type serves the three
// symmetries.
OrientationMatch orientationMatch(int rosy) {
  switch (rosy) {
  case 2: return compat_orientation_extrinsic_2;
  case 4: return compat_orientation_extrinsic_4;
  case 6: return compat_orientation_extrinsic_6;
  default: throw std::runtime_error("Unsupported symmetry!");
  }
}

PositionMatch positionMatch(int posy) {
  switch (posy) {
  case 4: return compat_position_extrinsic_4;
  case 3: return compat_position_extrinsic_3;
  default: throw std::runtime_error("Unsupported symmetry!");
  }
}

} // namespace

// Sizes the constraint arrays from V, so the levels must exist first. Earlier constraints are
// discarded; a weight of zero means unconstrained.
void MultiResolutionHierarchy::clearConstraints() {
  const size_t L = V.size();
  CQ.resize(L);
  CO.resize(L);
  CQw.resize(L);
  COw.resize(L);
  for (size_t l = 0; l < L; ++l) {
    const Eigen::Index n = V[l].cols();
    CQ[l].setZero(3, n);
    CO[l].setZero(3, n);
    CQw[l].setZero(n);
    COw[l].setZero(n);
  }
}

void MultiResolutionHierarchy::propagateConstraints(int rosy, int posy) {
  if (levels() == 0) return;
  const OrientationMatch qMatch = orientationMatch(rosy);
  // Both matches are chosen before the level count is tested, so an unsupported symmetry throws
  // even for a single level, and before anything is written.
  const PositionMatch oMatch = positionMatch(posy);
  const float s = scale, inverse = 1.0f / s;
  if (levels() < 2) return;
  // Levels run in order because each reads what the previous step wrote. Within a level the loop
  // can be parallel, as each j writes only its own column and weights.
  for (int l = 0; l + 1 < levels(); ++l) {
    const uint32_t coarse = uint32_t(V[l + 1].cols());
    if (coarse == 0) continue;
    tbb::parallel_for(Range(0u, coarse, 1024u), [&](const Range& r) {
      for (uint32_t j = r.begin(); j != r.end(); ++j) {
        const uint32_t a = toUpper[l](0, j), b = toUpper[l](1, j);
        // A coarse vertex with a single fine vertex has b == INVALID, which must be tested before
        // it is used as an index.
        const float wa = CQw[l][a], wb = b == INVALID ? 0.0f : CQw[l][b];
        Vector3f cq = Vector3f::Zero();
        float cw = 0.0f;
        if (wa != 0.0f && wb != 0.0f) {
          // Equivalent directions may be stored as different representatives, so they are matched
          // before averaging. With 2-fold symmetry, q and -q at equal weights would otherwise sum
          // to zero; the match returns q twice.
          const Vec3Pair m = qMatch(CQ[l].col(a), N[l].col(a), CQ[l].col(b), N[l].col(b));
          cq = wa * m.first + wb * m.second;
          cw = wa + wb;
        } else if (wa != 0.0f) {
          cq = CQ[l].col(a);
          cw = wa;
        } else if (wb != 0.0f) {
          cq = CQ[l].col(b);
          cw = wb;
        }
        if (cq != Vector3f::Zero()) {
          const Vector3f n = N[l + 1].col(j);
          // The fine direction need not lie in the coarse tangent plane, so its normal part is
          // removed. A remainder too short to normalise reliably is kept as it is.
          cq -= n.dot(cq) * n;
          if (cq.squaredNorm() > kSmall) cq.normalize();
        }
        const float pa = COw[l][a], pb = b == INVALID ? 0.0f : COw[l][b];
        Vector3f co = Vector3f::Zero();
        float cwp = 0.0f;
        if (pa != 0.0f && pb != 0.0f) {
          const Vec3Pair m = oMatch(V[l].col(a), N[l].col(a), CQ[l].col(a), CO[l].col(a), V[l].col(b),
                                    N[l].col(b), CQ[l].col(b), CO[l].col(b), s, inverse);
          cwp = pa + pb;
          // Unlike the direction above, a position is not normalised later, so the sum must be
          // divided by the total weight. Weights 1 and 3 give (first + 3 * second) / 4.
          co = (pa * m.first + pb * m.second) / cwp;
        } else if (pa != 0.0f) {
          co = CO[l].col(a);
          cwp = pa;
        } else if (pb != 0.0f) {
          co = CO[l].col(b);
          cwp = pb;
        }
        if (co != Vector3f::Zero()) {
          const Vector3f n = N[l + 1].col(j), p = V[l + 1].col(j);
          // Moves the point along n onto the tangent plane through p. With n = (0,0,1), p.z = 2
          // and co.z = 5, it subtracts 3 from z.
          co -= n.dot(co - p) * n;
        }
        // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
        #pragma GCC diagnostic push
        #pragma GCC diagnostic ignored "-Warray-bounds"
        CQ[l + 1].col(j) = cq;
        CO[l + 1].col(j) = co;
        #pragma GCC diagnostic pop
        // Positive weights become 1, so they do not grow from level to level: fine weights 1 and 3
        // sum to 4 but are stored as 1. On the next level two constrained vertices then count
        // equally.
        CQw[l + 1][j] = cw > 0.0f ? 1.0f : cw;
        COw[l + 1][j] = cwp > 0.0f ? 1.0f : cwp;
      }
    });
  }
}

// Carries Q from the finest level upwards, overwriting the coarser levels. The constraint weights
// play no part here.
void MultiResolutionHierarchy::propagateSolution(int rosy) {
  const OrientationMatch qMatch = orientationMatch(rosy);
  if (levels() < 2) return;
  for (int l = 0; l + 1 < levels(); ++l) {
    const uint32_t coarse = uint32_t(V[l + 1].cols());
    if (coarse == 0) continue;
    tbb::parallel_for(Range(0u, coarse, 1024u), [&](const Range& r) {
      for (uint32_t j = r.begin(); j != r.end(); ++j) {
        const uint32_t a = toUpper[l](0, j), b = toUpper[l](1, j);
        Vector3f q;
        if (b == INVALID) {
          q = Q[l].col(a);
        } else {
          // The matched pair is summed without halving, since only the direction matters and the
          // length is normalised after projection.
          const Vec3Pair m = qMatch(Q[l].col(a), N[l].col(a), Q[l].col(b), N[l].col(b));
          q = m.first + m.second;
        }
        const Vector3f n = N[l + 1].col(j);
        q -= n.dot(q) * n;
        if (q.squaredNorm() > kSmall) q.normalize();
        // gcc 12 false positive: Eigen's 4-float packet path, dead for a 3-row column, reads past the 3-vector.
        #pragma GCC diagnostic push
        #pragma GCC diagnostic ignored "-Warray-bounds"
        Q[l + 1].col(j) = q;
        #pragma GCC diagnostic pop
      }
    });
  }
}

} // namespace instantMeshes
