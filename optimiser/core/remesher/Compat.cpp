/*
 * Matches a neighbour's direction or lattice to a vertex's by comparing their symmetric copies.
 * The intrinsic functions first rotate the neighbour's data by the turn between the two normals,
 * then adjust only the neighbour's side; the extrinsic ones compare both sides untransported,
 * largely through compat_kernels. Matches come in two forms, one returning vectors or points and
 * one returning integer turns or shifts, so a change to the selection in one belongs in the other
 * too. Normals are expected to have unit length.
 */
#include "remesher/Compat.h"

#include "remesher/CompatKernels.h"

#include <stdexcept>

namespace instantMeshes {
namespace {

using compat_kernels::extrinsicPositionSearch;
using compat_kernels::extrinsicSearch;
using compat_kernels::middle_point;
using compat_kernels::round3;
using compat_kernels::round4;
using compat_kernels::sgn;

// Half turn about the tangent of `source`'s frame: maps source to -source and
// keeps tangent vectors tangent (used where the transport axis vanishes).
inline Vector3f halfTurn(const Vector3f& q, const Vector3f& source) {
  const Vector3f c = tangentOf(source);
  return 2.0f * c.dot(q) * c - q;
}

// Neighbour lattice carried into the vertex's plane (intrinsic forms).
void transportLattice(const Vector3f& p0, const Vector3f& n0, const Vector3f& p1, const Vector3f& n1,
                      const Vector3f& q1, const Vector3f& o1, Vector3f& q1t, Vector3f& o1t) {
  const float c = n1.dot(n0);
  // Written as a negation so that a NaN cosine also leaves here. Normals within about 0.8 degrees
  // pass the lattice on unrotated.
  if (!(c < 0.9999f)) {
    q1t = q1;
    o1t = o1;
    return;
  }
  const Vector3f a = n1.cross(n0);
  // m is the pivot: o1 is a point, so its offset from m is turned and m added back, while the
  // direction q1 needs no origin.
  const Vector3f m = middle_point(p0, n0, p1, n1);
  const Vector3f e = o1 - m;
  const float aa = a.dot(a);
  if (!(aa > kSmall)) {
    q1t = halfTurn(q1, n1);
    o1t = halfTurn(e, n1) + m;
    return;
  }
  // For unit normals aa = 1 - c*c, so f equals 1 / (1 + c): c = 0.5 gives 0.5 / 0.75 = 0.667. This
  // lets the axis stay unnormalised, its length supplying the sine.
  const float f = (1.0f - c) / aa;
  q1t = q1 * c + a.cross(q1) + a * (a.dot(q1) * f);
  o1t = e * c + a.cross(e) + a * (a.dot(e) * f) + m;
}

} // namespace

Vector3f rotate180(const Vector3f& q, const Vector3f&) { return -q; }
Vector3f rotate180_by(const Vector3f& q, const Vector3f&, int amount) { return (amount & 1) ? Vector3f(-q) : q; }
Vector2i rshift180(Vector2i shift, int amount) { return (amount & 1) ? Vector2i(-shift) : shift; }
Vector3f rotate90(const Vector3f& q, const Vector3f& n) { return n.cross(q); }
// Bit 0 makes the quarter turn and amounts from 2 up add a half turn, so amount must lie in 0..3;
// 4 would negate q.
Vector3f rotate90_by(const Vector3f& q, const Vector3f& n, int amount) {
  const Vector3f r = (amount & 1) ? Vector3f(n.cross(q)) : q;
  return amount >= 2 ? Vector3f(-r) : r;
}
Vector2i rshift90(Vector2i shift, int amount) {
  const Vector2i s = (amount & 1) ? Vector2i(-shift.y(), shift.x()) : shift;
  return amount >= 2 ? Vector2i(-s) : s;
}
Vector3f rotate60(const Vector3f& d, const Vector3f& n) { return compat_kernels::rotate60(d, n); }
// Each step sends the first axis to the second, and the second to second minus first: (1, 0)
// becomes (0, 1), (-1, 1), then (-1, 0), the half turn.
Vector2i rshift60(Vector2i shift, int amount) {
  for (int i = 0; i < amount; ++i) shift = Vector2i(-shift.y(), shift.x() + shift.y());
  return shift;
}
// Flipping n reverses the 60 degree turn and negation adds 180, so 120 is made as -60 + 180 and
// 240 as 60 + 180.
Vector3f rotate60_by(const Vector3f& d, const Vector3f& n, int amount) {
  switch (amount) {
  case 0: return d;
  case 1: return rotate60(d, n);
  case 2: return -rotate60(d, -n);
  case 3: return -d;
  case 4: return -rotate60(d, n);
  case 5: return rotate60(d, -n);
  default: throw std::runtime_error("rotate60: invalid argument");
  }
}

Vector3f rotate_vector_into_plane(Vector3f q, const Vector3f& source, const Vector3f& target) {
  const float c = source.dot(target);
  // Near-parallel normals return q as it is, so the result may keep a slight component along
  // target.
  if (!(c < 0.9999f)) return q;
  const Vector3f a = source.cross(target);
  const float aa = a.dot(a);
  if (!(aa > kSmall)) return halfTurn(q, source);
  return q * c + a.cross(q) + a * (a.dot(q) * (1.0f - c) / aa);
}

Vec3Pair compat_orientation_intrinsic_2(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1) {
  const Vector3f q = rotate_vector_into_plane(q1, n1, n0);
  return {q0, q * sgn(q0.dot(q))};
}
IntPair compat_orientation_intrinsic_index_2(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1) {
  const Vector3f q = rotate_vector_into_plane(q1, n1, n0);
  // A zero dot product counts as a flip here, whereas the extrinsic index form gives 0 for it.
  return {0, q0.dot(q) > 0.0f ? 0 : 1};
}
Vec3Pair compat_orientation_intrinsic_4(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1) {
  const Vector3f q = rotate_vector_into_plane(q1, n1, n0);
  const Vector3f t = n0.cross(q);
  const float d0 = q.dot(q0), d1 = t.dot(q0);
  // q and its quarter turn t cover the four directions up to sign, so the larger absolute dot
  // product picks the axis, ties going to t, and the sign follows.
  if (std::abs(d0) > std::abs(d1)) return {q0, q * sgn(d0)};
  return {q0, t * sgn(d1)};
}
// The index counts quarter turns of the transported q, as rotate90_by takes them. With n0 = (0, 0,
// 1), q0 = (1, 0, 0) and q = (0, 1, 0), t is (-1, 0, 0), d1 is -1 and the index is 3.
IntPair compat_orientation_intrinsic_index_4(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1) {
  const Vector3f q = rotate_vector_into_plane(q1, n1, n0);
  const Vector3f t = n0.cross(q);
  const float d0 = q.dot(q0), d1 = t.dot(q0);
  if (std::abs(d0) > std::abs(d1)) return {0, d0 > 0.0f ? 0 : 2};
  return {0, d1 > 0.0f ? 1 : 3};
}

namespace {
// Ties go to the lowest index, and any NaN yields 2.
int choose3(float a0, float a1, float a2) {
  if (a0 >= a1 && a0 >= a2) return 0;
  if (a1 >= a0 && a1 >= a2) return 1;
  return 2;
}
} // namespace

Vec3Pair compat_orientation_intrinsic_6(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1) {
  const Vector3f q = rotate_vector_into_plane(q1, n1, n0);
  const Vector3f T[3] = {rotate60(q, -n0), q, rotate60(q, n0)};
  const float d[3] = {T[0].dot(q0), T[1].dot(q0), T[2].dot(q0)};
  const int k = choose3(std::abs(d[0]), std::abs(d[1]), std::abs(d[2]));
  return {q0, T[k] * sgn(d[k])};
}
IntPair compat_orientation_intrinsic_index_6(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1) {
  const Vector3f q = rotate_vector_into_plane(q1, n1, n0);
  const Vector3f T[3] = {rotate60(q, -n0), q, rotate60(q, n0)};
  const float d[3] = {T[0].dot(q0), T[1].dot(q0), T[2].dot(q0)};
  const int k = choose3(std::abs(d[0]), std::abs(d[1]), std::abs(d[2]));
  // positive[k] is the turn that made T[k], in sixths, with -1 stored as 5; negative[k] adds a
  // half turn modulo 6, so 5 + 3 becomes 2.
  static const int positive[3] = {5, 0, 1}, negative[3] = {2, 3, 4};
  return {0, d[k] > 0.0f ? positive[k] : negative[k]};
}

Vec3Pair compat_orientation_extrinsic_2(const Vector3f& q0, const Vector3f&, const Vector3f& q1, const Vector3f&) {
  return compat_kernels::orientation_extrinsic_2(q0, q1);
}
IntPair compat_orientation_extrinsic_index_2(const Vector3f& q0, const Vector3f&, const Vector3f& q1, const Vector3f&) {
  return {0, q0.dot(q1) < 0.0f ? 1 : 0};
}

Vec3Pair compat_orientation_extrinsic_4(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1) {
  return compat_kernels::orientation_extrinsic_4(q0, n0, q1, n1);
}
IntPair compat_orientation_extrinsic_index_4(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1) {
  const Vector3f A[2] = {q0, n0.cross(q0)}, B[2] = {q1, n1.cross(q1)};
  int i, j;
  float d;
  extrinsicSearch<2>(A, B, i, j, d);
  return {i, d >= 0.0f ? j : j + 2};
}
Vec3Pair compat_orientation_extrinsic_6(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1) {
  return compat_kernels::orientation_extrinsic_6(q0, n0, q1, n1);
}
IntPair compat_orientation_extrinsic_index_6(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1) {
  // Entry 0 is turned by -60 degrees, so index 1 means unrotated on both sides and the offset
  // cancels in the difference. i = 1, j = 1 with a negative d gives {1, 4}, three sixths apart.
  const Vector3f A[3] = {rotate60(q0, -n0), q0, rotate60(q0, n0)};
  const Vector3f B[3] = {rotate60(q1, -n1), q1, rotate60(q1, n1)};
  int i, j;
  float d;
  extrinsicSearch<3>(A, B, i, j, d);
  return {i, d >= 0.0f ? j : j + 3};
}

Vector3f position_round_4(const Vector3f& o, const Vector3f& q, const Vector3f& n, const Vector3f& p, float scale,
                          float invScale) {
  float a, b;
  return round4(o, q, n, p, scale, invScale, a, b);
}
Vector3f position_round_3(const Vector3f& o, const Vector3f& q, const Vector3f& n, const Vector3f& p, float scale,
                          float invScale) {
  float u, v;
  return round3(o, q, n, p, scale, invScale, u, v);
}

// Repeats the header's parameter list, whose macro is undefined there; the two must agree for
// these definitions to match their declarations.
#define TSN_POSITION_PARAMS                                                                           \
  const Vector3f &p0, const Vector3f &n0, const Vector3f &q0, const Vector3f &o0, const Vector3f &p1, \
      const Vector3f &n1, const Vector3f &q1, const Vector3f &o1, float scale, float invScale

// The neighbour's lattice is rounded at o0, not p0. q0 is accepted only to share the signature of
// the extrinsic forms, which do use it.
Vec3Pair compat_position_intrinsic_4(TSN_POSITION_PARAMS) {
  (void)q0;
  Vector3f qt, ot;
  transportLattice(p0, n0, p1, n1, q1, o1, qt, ot);
  return {o0, position_round_4(ot, qt, n0, o0, scale, invScale)};
}
Vec3Pair compat_position_intrinsic_3(TSN_POSITION_PARAMS) {
  (void)q0;
  Vector3f qt, ot;
  transportLattice(p0, n0, p1, n1, q1, o1, qt, ot);
  return {o0, position_round_3(ot, qt, n0, o0, scale, invScale)};
}
Vec2iPair compat_position_intrinsic_index_4(TSN_POSITION_PARAMS, float* error) {
  (void)q0;
  Vector3f qt, ot;
  transportLattice(p0, n0, p1, n1, q1, o1, qt, ot);
  float a, b;
  const Vector3f r = round4(ot, qt, n0, o0, scale, invScale, a, b);
  if (error) *error = (o0 - r).squaredNorm();
  // Casting a float beyond the int range is undefined behaviour, so large counts clamp and NaN
  // becomes 0. The vertex's own shift stays zero because only the neighbour's lattice is stepped.
  return {Vector2i::Zero(), Vector2i(saturatingInt(a), saturatingInt(b))};
}
Vec2iPair compat_position_intrinsic_index_3(TSN_POSITION_PARAMS, float* error) {
  (void)q0;
  Vector3f qt, ot;
  transportLattice(p0, n0, p1, n1, q1, o1, qt, ot);
  float u, v;
  const Vector3f r = round3(ot, qt, n0, o0, scale, invScale, u, v);
  if (error) *error = (o0 - r).squaredNorm();
  return {Vector2i::Zero(), Vector2i(saturatingInt(u), saturatingInt(v))};
}
Vec3Pair compat_position_extrinsic_4(TSN_POSITION_PARAMS) {
  Vector3f r0, r1;
  Vector2i c0, c1;
  float cost;
  // The template flag is false for the 4 forms and true for the 3 forms. One search fills points,
  // shifts and cost together, so the index form describes the same pair for the same input.
  extrinsicPositionSearch<false>(p0, n0, q0, o0, p1, n1, q1, o1, scale, invScale, r0, r1, c0, c1, cost);
  return {r0, r1};
}
Vec3Pair compat_position_extrinsic_3(TSN_POSITION_PARAMS) {
  Vector3f r0, r1;
  Vector2i c0, c1;
  float cost;
  extrinsicPositionSearch<true>(p0, n0, q0, o0, p1, n1, q1, o1, scale, invScale, r0, r1, c0, c1, cost);
  return {r0, r1};
}
Vec2iPair compat_position_extrinsic_index_4(TSN_POSITION_PARAMS, float* error) {
  Vector3f r0, r1;
  Vector2i c0, c1;
  float cost;
  extrinsicPositionSearch<false>(p0, n0, q0, o0, p1, n1, q1, o1, scale, invScale, r0, r1, c0, c1, cost);
  if (error) *error = cost;
  return {c0, c1};
}
Vec2iPair compat_position_extrinsic_index_3(TSN_POSITION_PARAMS, float* error) {
  Vector3f r0, r1;
  Vector2i c0, c1;
  float cost;
  extrinsicPositionSearch<true>(p0, n0, q0, o0, p1, n1, q1, o1, scale, invScale, r0, r1, c0, c1, cost);
  // Unlike the intrinsic forms, which measure a squared distance themselves, this reports the
  // search's own cost.
  if (error) *error = cost;
  return {c0, c1};
}

#undef TSN_POSITION_PARAMS

} // namespace instantMeshes
