/*
 * Goes around each triangle corner by corner, adds up the integer differences that the
 * compatibility functions report for its edges, and records the faces where the sum does not
 * close. The orientation pass adds rotations modulo rosy. The position pass turns the three corner
 * directions into agreement and adds lattice shifts; it skips the faces found by the orientation
 * pass, so that one has to run first on the same field. Both read level 0, work on faces in
 * parallel and share one result map under a lock.
 */
#include "remesher/Singularities.h"

#include "remesher/Compat.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/spin_mutex.h>

#include <stdexcept>

namespace instantMeshes {
namespace {

using Range = tbb::blocked_range<uint32_t>;
using OrientationIndex = IntPair (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&);
using PositionIndex = Vec2iPair (*)(const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&,
                                    const Vector3f&, const Vector3f&, const Vector3f&, const Vector3f&, float, float,
                                    float*);
using RotateBy = Vector3f (*)(const Vector3f&, const Vector3f&, int);
using Shift = Vector2i (*)(Vector2i, int);

// The body runs on several threads at once, in blocks of about 1024 faces, so it must guard
// whatever it writes outside its own face.
template <typename Body>
void forEachFace(const MultiResolutionHierarchy& h, Body&& body) {
  const uint32_t faces = uint32_t(h.F.cols());
  if (faces == 0) return;
  tbb::parallel_for(Range(0u, faces, 1024u), [&](const Range& r) {
    for (uint32_t f = r.begin(); f != r.end(); ++f) body(f);
  });
}

} // namespace

void compute_orientation_singularities(const MultiResolutionHierarchy& h, std::map<uint32_t, uint32_t>& sing,
                                       bool extrinsic, int rosy) {
  OrientationIndex compat;
  if (rosy == 6) compat = extrinsic ? compat_orientation_extrinsic_index_6 : compat_orientation_intrinsic_index_6;
  else if (rosy == 4) compat = extrinsic ? compat_orientation_extrinsic_index_4 : compat_orientation_intrinsic_index_4;
  else if (rosy == 2) compat = extrinsic ? compat_orientation_extrinsic_index_2 : compat_orientation_intrinsic_index_2;
  else throw std::runtime_error("Unknown rotational symmetry!");
  sing.clear();
  const MatrixXf& Q = h.Q[0];
  const MatrixXf& N = h.N[0];
  tbb::spin_mutex lock;
  forEachFace(h, [&](uint32_t f) {
    int sum = 0;
    for (int c = 0; c < 3; ++c) {
      const uint32_t i = h.F(c, f), j = h.F((c + 1) % 3, f);
      const IntPair k = compat(Q.col(i), N.col(i), Q.col(j), N.col(j));
      // The pair holds the rotation chosen at either end of the edge; the difference is the turn
      // made in crossing it.
      sum += k.second - k.first;
    }
    // The % operator keeps the sign of its left side, hence the added rosy. With rosy 4, a sum of
    // -1 gives 3 and a sum of 5 gives 1.
    const int index = ((sum % rosy) + rosy) % rosy;
    // Other non-zero indices are not recorded, such as 2 with rosy 4. With rosy 2 both tests are
    // the same.
    if (index == 1 || index == rosy - 1) {
      tbb::spin_mutex::scoped_lock guard(lock);
      sing[f] = uint32_t(index);
    }
  });
}

void compute_position_singularities(const MultiResolutionHierarchy& h,
                                    const std::map<uint32_t, uint32_t>& orientationSingularities,
                                    std::map<uint32_t, Vector2i>& sing, bool extrinsic, int rosy, int posy) {
  // The functions are picked before sing is cleared, so an unsupported rosy or posy leaves the map
  // unchanged.
  RotateBy rotate;
  Shift shift;
  if (rosy == 6) { rotate = rotate60_by; shift = rshift60; }
  else if (rosy == 4) { rotate = rotate90_by; shift = rshift90; }
  else if (rosy == 2) { rotate = rotate180_by; shift = rshift180; }
  else throw std::runtime_error("compute_position_singularities: unsupported!");
  PositionIndex compat;
  if (posy == 4) compat = extrinsic ? compat_position_extrinsic_index_4 : compat_position_intrinsic_index_4;
  else if (posy == 3) compat = extrinsic ? compat_position_extrinsic_index_3 : compat_position_intrinsic_index_3;
  else throw std::runtime_error("compute_position_singularities: unsupported!");
  sing.clear();
  const MatrixXf &Q = h.Q[0], &N = h.N[0], &O = h.O[0], &V = h.V[0];
  const float scale = h.scale, inv = 1.0f / h.scale;
  tbb::spin_mutex lock;
  forEachFace(h, [&](uint32_t f) {
    if (orientationSingularities.count(f)) return;
    Vector3f q[3], n[3], o[3], p[3];
    for (int c = 0; c < 3; ++c) {
      const uint32_t i = h.F(c, f);
      q[c] = Q.col(i);
      // A zero direction stays zero instead of becoming NaN through the division.
      const float sq = q[c].squaredNorm();
      if (sq > 0.0f) q[c] /= std::sqrt(sq);
      n[c] = N.col(i);
      o[c] = O.col(i);
      p[c] = V.col(i);
    }
    // Tries the rosy^3 combinations of turns (64 for rosy 4) and keeps the one whose worst pair of
    // directions agrees best. Starting at minus infinity lets a combination win even if its score
    // is negative; on a tie the first stays.
    float best = -std::numeric_limits<float>::infinity();
    int k[3] = {0, 0, 0};
    for (int a = 0; a < rosy; ++a) {
      const Vector3f w0 = rotate(q[0], n[0], a);
      for (int b = 0; b < rosy; ++b) {
        const Vector3f w1 = rotate(q[1], n[1], b);
        for (int c = 0; c < rosy; ++c) {
          const Vector3f w2 = rotate(q[2], n[2], c);
          const float score = std::min(std::min(w0.dot(w1), w1.dot(w2)), w2.dot(w0));
          if (score > best) {
            best = score;
            k[0] = a;
            k[1] = b;
            k[2] = c;
          }
        }
      }
    }
    // From here on the three directions share one frame, so the shifts of the edges can be added
    // without turning them.
    for (int c = 0; c < 3; ++c) q[c] = rotate(q[c], n[c], k[c]);
    Vector2i t = Vector2i::Zero();
    for (int c = 0; c < 3; ++c) {
      const int d = (c + 1) % 3;
      const Vec2iPair m = compat(p[c], n[c], q[c], o[c], p[d], n[d], q[d], o[d], scale, inv, nullptr);
      // Wrapping 32-bit arithmetic: saturated lattice coordinates must not overflow.
      t = Vector2i(int(uint32_t(t.x()) + uint32_t(m.first.x()) - uint32_t(m.second.x())),
                   int(uint32_t(t.y()) + uint32_t(m.first.y()) - uint32_t(m.second.y())));
    }
    if (t != Vector2i::Zero()) {
      // The sum belongs to the turned frame; shifting by k[0] expresses it relative to the stored
      // direction of corner 0.
      const Vector2i value = shift(t, k[0]);
      tbb::spin_mutex::scoped_lock guard(lock);
      sing[f] = value;
    }
  });
}

} // namespace instantMeshes
