/*
 * Aligns direction fields and position lattices between two surface points, each with its own
 * normal. Symmetric choices are settled by trying candidates: the orientation matches compare
 * rotated copies of both directions, and the position search compares lattice corners around a
 * shared middle point. The second lattice axis is derived from q and n, so both should be unit
 * length and perpendicular. Nothing is stored between calls.
 */
#pragma once
// Inline bodies of the extrinsic compatibility functions and the lattice
// rounding they share. Compat.cpp exports them under their public names; the
// smoothing sweeps call them directly so that the per-link work is inlined
// into the sweep instead of going through a function pointer.

#include "remesher/Compat.h"

#include <cmath>
#include <limits>
#include <utility>

namespace instantMeshes {
namespace compat_kernels {

// A zero argument still gives 1 or -1 (-0.0f gives -1), so multiplying by the result can flip a
// vector but never erase it.
inline float sgn(float x) { return std::signbit(x) ? -1.0f : 1.0f; }

// Rotation about unit n by 60 degrees; passing -n turns the other way. With n = (0,0,1), d =
// (1,0,0) becomes (0.5, 0.866, 0).
inline Vector3f rotate60(const Vector3f& d, const Vector3f& n) {
  return 0.5f * (d + n * n.dot(d)) + 0.8660254f * n.cross(d);
}

// Point x minimising |x - p0|^2 + |x - p1|^2 on both tangent planes
// (regularised), the reference point of every position match.
inline Vector3f middle_point(const Vector3f& p0, const Vector3f& n0, const Vector3f& p1, const Vector3f& n1) {
  const float n0p0 = n0.dot(p0), n0p1 = n0.dot(p1), n1p0 = n1.dot(p0), n1p1 = n1.dot(p1);
  const float c = n0.dot(n1);
  // The 0.0001 keeps the division finite for parallel normals, where c * c reaches 1. With equal
  // normals l0 and l1 cancel below, leaving the plain midpoint.
  const float D = 1.0f / (1.0f - c * c + 0.0001f);
  const float l0 = 2.0f * ((n0p1 - n0p0) - c * (n1p0 - n1p1)) * D;
  const float l1 = 2.0f * ((n1p0 - n1p1) - c * (n0p1 - n0p0)) * D;
  return 0.5f * (p0 + p1) - 0.25f * (n0 * l0 + n1 * l1);
}

// Lattice coordinates of d rounded down in the 3-fold lattice (q, t).
inline void floor3(const Vector3f& q, const Vector3f& t, const Vector3f& d, float invScale, float& u, float& v) {
  const float dq = q.dot(d), dt = t.dot(d);
  // The axes meet at 60 degrees, so each dot product mixes both coordinates; this separates them.
  // For scale 1 and d = 2q + t, dq = 2.5 and dt = 2 give u = (10 - 4) / 3 = 2 and v = (8 - 5) / 3
  // = 1.
  u = std::floor((4.0f * dq - 2.0f * dt) * 0.33333334f * invScale);
  v = std::floor((4.0f * dt - 2.0f * dq) * 0.33333334f * invScale);
}

inline Vector3f round4(const Vector3f& o, const Vector3f& q, const Vector3f& n, const Vector3f& p, float scale,
                       float invScale, float& a, float& b) {
  const Vector3f t = n.cross(q);
  const Vector3f d = p - o;
  a = std::round(q.dot(d) * invScale);
  b = std::round(t.dot(d) * invScale);
  return o + q * a * scale + t * b * scale;
}

inline Vector3f round3(const Vector3f& o, const Vector3f& q, const Vector3f& n, const Vector3f& p, float scale,
                       float invScale, float& U, float& V) {
  const Vector3f t = rotate60(q, n);
  float u, v;
  floor3(q, t, p - o, invScale, u, v);
  float best = std::numeric_limits<float>::infinity();
  int bestK = 3;
  // Rounding each coordinate alone can miss the nearest point on skewed axes. At (0.6, 0.6) it
  // would pick (1, 1) at squared distance 0.48, while (1, 0) is at 0.28. Bit 0 of k steps along q,
  // bit 1 along t.
  for (int k = 0; k < 4; ++k) {
    const float cu = u + float(k & 1), cv = v + float(k >> 1);
    const float cost = (o + (q * cu + t * cv) * scale - p).squaredNorm();
    if (cost < best) {
      best = cost;
      bestK = k;
    }
  }
  U = u + float(bestK & 1);
  V = v + float(bestK >> 1);
  return o + (q * U + t * V) * scale;
}

template <bool Three>
inline void extrinsicPositionSearch(const Vector3f& p0, const Vector3f& n0, const Vector3f& q0, const Vector3f& o0,
                                    const Vector3f& p1, const Vector3f& n1, const Vector3f& q1, const Vector3f& o1,
                                    float scale, float invScale, Vector3f& r0, Vector3f& r1, Vector2i& c0, Vector2i& c1,
                                    float& cost) {
  const Vector3f m = middle_point(p0, n0, p1, n1);
  const Vector3f t0 = Three ? rotate60(q0, n0) : Vector3f(n0.cross(q0));
  const Vector3f t1 = Three ? rotate60(q1, n1) : Vector3f(n1.cross(q1));
  float u0, v0, u1, v1;
  if (Three) {
    floor3(q0, t0, m - o0, invScale, u0, v0);
    floor3(q1, t1, m - o1, invScale, u1, v1);
  } else {
    u0 = std::floor(q0.dot(m - o0) * invScale);
    v0 = std::floor(t0.dot(m - o0) * invScale);
    u1 = std::floor(q1.dot(m - o1) * invScale);
    v1 = std::floor(t1.dot(m - o1) * invScale);
  }
  const Vector3f b0 = o0 + (q0 * u0 + t0 * v0) * scale;
  const Vector3f b1 = o1 + (q1 * u1 + t1 * v1) * scale;
  // The four lattice corners around each base point, made once for the
  // sixteen pairs.
  Vector3f x0[4], x1[4];
  for (int i = 0; i < 4; ++i) {
    x0[i] = b0 + (q0 * float(i & 1) + t0 * float(i >> 1)) * scale;
    x1[i] = b1 + (q1 * float(i & 1) + t1 * float(i >> 1)) * scale;
  }
  float best = std::numeric_limits<float>::infinity();
  int bi = 0, bj = 0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      const float c = (x0[i] - x1[j]).squaredNorm();
      if (c < best) {
        best = c;
        bi = i;
        bj = j;
      }
    }
  }
  r0 = x0[bi];
  r1 = x1[bj];
  // Decodes the winning corners with the same bits that built x0 and x1, so the integer
  // coordinates describe r0 and r1.
  c0 = Vector2i(saturatingInt(u0 + float(bi & 1)), saturatingInt(v0 + float(bi >> 1)));
  c1 = Vector2i(saturatingInt(u1 + float(bj & 1)), saturatingInt(v1 + float(bj >> 1)));
  cost = best;
}

template <int Count>
inline void extrinsicSearch(const Vector3f (&A)[Count], const Vector3f (&B)[Count], int& bi, int& bj, float& dot) {
  float best = -std::numeric_limits<float>::infinity();
  bi = 0;
  bj = 0;
  dot = A[0].dot(B[0]);
  for (int i = 0; i < Count; ++i)
    for (int j = 0; j < Count; ++j) {
      const float d = A[i].dot(B[j]);
      // The absolute value treats a direction and its opposite as equal; dot keeps the sign so
      // that callers can flip their second vector.
      if (std::abs(d) > best) {
        best = std::abs(d);
        bi = i;
        bj = j;
        dot = d;
      }
    }
}
inline Vec3Pair orientation_extrinsic_2(const Vector3f& q0, const Vector3f& q1) {
  return {q0, q1 * sgn(q0.dot(q1))};
}
inline Vec3Pair orientation_extrinsic_4(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1) {
  // Two perpendicular candidates stand for all four directions, since sgn(d) supplies the
  // opposites. The first result may therefore be n0 x q0 instead of q0.
  const Vector3f A[2] = {q0, n0.cross(q0)}, B[2] = {q1, n1.cross(q1)};
  int i, j;
  float d;
  extrinsicSearch<2>(A, B, i, j, d);
  return {A[i], B[j] * sgn(d)};
}
inline Vec3Pair orientation_extrinsic_6(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1) {
  const Vector3f A[3] = {rotate60(q0, -n0), q0, rotate60(q0, n0)};
  const Vector3f B[3] = {rotate60(q1, -n1), q1, rotate60(q1, n1)};
  int i, j;
  float d;
  extrinsicSearch<3>(A, B, i, j, d);
  return {A[i], B[j] * sgn(d)};
}

} // namespace compat_kernels
} // namespace instantMeshes
