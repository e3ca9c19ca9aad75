#pragma once
// Rotations of directions and lattice shifts under 2-, 4- and 6-fold
// symmetry, transport of a direction between tangent planes, and the
// compatibility functions that match a neighbour's orientation or position
// representative to a vertex's (intrinsic: after transport into the vertex's
// plane; extrinsic: compared in 3D). All pure, single precision, reentrant.

#include "remesher/Common.h"

#include <utility>

namespace instantMeshes {

Vector3f rotate180(const Vector3f& q, const Vector3f& n);
Vector3f rotate180_by(const Vector3f& q, const Vector3f& n, int amount);
Vector2i rshift180(Vector2i shift, int amount);
Vector3f rotate90(const Vector3f& q, const Vector3f& n);
Vector3f rotate90_by(const Vector3f& q, const Vector3f& n, int amount);
Vector2i rshift90(Vector2i shift, int amount);
Vector3f rotate60(const Vector3f& d, const Vector3f& n);
Vector2i rshift60(Vector2i shift, int amount);
// Throws std::runtime_error "rotate60: invalid argument" outside 0..5.
Vector3f rotate60_by(const Vector3f& d, const Vector3f& n, int amount);
// q carried by the smallest rotation taking the source normal to the target
// normal; exactly opposite normals turn by pi about the source's tangent.
Vector3f rotate_vector_into_plane(Vector3f q, const Vector3f& source, const Vector3f& target);

using Vec3Pair = std::pair<Vector3f, Vector3f>;
using IntPair = std::pair<int, int>;
using Vec2iPair = std::pair<Vector2i, Vector2i>;

Vec3Pair compat_orientation_intrinsic_2(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1);
Vec3Pair compat_orientation_intrinsic_4(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1);
Vec3Pair compat_orientation_intrinsic_6(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1);
IntPair compat_orientation_intrinsic_index_2(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1);
IntPair compat_orientation_intrinsic_index_4(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1);
IntPair compat_orientation_intrinsic_index_6(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1);
Vec3Pair compat_orientation_extrinsic_2(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1);
Vec3Pair compat_orientation_extrinsic_4(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1);
Vec3Pair compat_orientation_extrinsic_6(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1);
IntPair compat_orientation_extrinsic_index_2(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1);
IntPair compat_orientation_extrinsic_index_4(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1);
IntPair compat_orientation_extrinsic_index_6(const Vector3f& q0, const Vector3f& n0, const Vector3f& q1, const Vector3f& n1);

Vector3f position_round_4(const Vector3f& o, const Vector3f& q, const Vector3f& n, const Vector3f& p,
                          float scale, float invScale);
Vector3f position_round_3(const Vector3f& o, const Vector3f& q, const Vector3f& n, const Vector3f& p,
                          float scale, float invScale);

#define TSN_POSITION_ARGS                                                                              \
  const Vector3f &p0, const Vector3f &n0, const Vector3f &q0, const Vector3f &o0, const Vector3f &p1, \
      const Vector3f &n1, const Vector3f &q1, const Vector3f &o1, float scale, float invScale
Vec3Pair compat_position_intrinsic_3(TSN_POSITION_ARGS);
Vec3Pair compat_position_intrinsic_4(TSN_POSITION_ARGS);
Vec3Pair compat_position_extrinsic_3(TSN_POSITION_ARGS);
Vec3Pair compat_position_extrinsic_4(TSN_POSITION_ARGS);
Vec2iPair compat_position_intrinsic_index_3(TSN_POSITION_ARGS, float* error = nullptr);
Vec2iPair compat_position_intrinsic_index_4(TSN_POSITION_ARGS, float* error = nullptr);
Vec2iPair compat_position_extrinsic_index_3(TSN_POSITION_ARGS, float* error = nullptr);
Vec2iPair compat_position_extrinsic_index_4(TSN_POSITION_ARGS, float* error = nullptr);
#undef TSN_POSITION_ARGS

} // namespace instantMeshes
