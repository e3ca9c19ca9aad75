// Rotations, transport and the compatibility functions of the fields.
#include "remesher/Compat.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <random>

using namespace instantMeshes;

namespace {
const Vector3f X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
}

TEST(Compat, RotationsAndShifts) {
  const Vector3f d(0.3f, -0.7f, 0.0f);
  EXPECT_EQ(rotate60_by(d, Z, 0), d);
  EXPECT_EQ(rotate60_by(d, Z, 3), Vector3f(-d));
  for (int bad : {6, -1}) {
    try {
      rotate60_by(d, Z, bad);
      FAIL() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "rotate60: invalid argument");
    }
  }
  // Six 60-degree turns come back; each amount k is k turns.
  Vector3f q = X;
  for (int k = 1; k <= 5; ++k) {
    q = rotate60(q, Z);
    EXPECT_NEAR((rotate60_by(X, Z, k) - q).norm(), 0.0f, 1e-6f) << k;
  }
  EXPECT_EQ(rshift60(Vector2i(1, 0), 6), Vector2i(1, 0));
  EXPECT_EQ(rshift60(Vector2i(1, 0), 1), Vector2i(0, 1));
  EXPECT_EQ(rshift60(Vector2i(2, 3), 0), Vector2i(2, 3));
  EXPECT_EQ(rshift60(Vector2i(2, 3), -2), Vector2i(2, 3));
  EXPECT_EQ(rshift90(Vector2i(1, 2), 1), Vector2i(-2, 1));
  EXPECT_EQ(rshift90(Vector2i(1, 2), 3), Vector2i(2, -1));
  EXPECT_EQ(rshift180(Vector2i(1, 2), 3), Vector2i(-1, -2));
  EXPECT_EQ(rotate90_by(X, Z, 1), Y);
  EXPECT_EQ(rotate90_by(X, Z, 2), Vector3f(-X));
}

TEST(Compat, TransportBetweenPlanes) {
  const Vector3f q(0.3f, 0.4f, 0.0f);
  EXPECT_EQ(rotate_vector_into_plane(q, Z, Z), q); // bit for bit
  // 90 degrees about x: z -> -y... q's y part follows the plane.
  const Vector3f moved = rotate_vector_into_plane(Y, Z, Vector3f(0, -1, 0));
  EXPECT_NEAR(moved.dot(Vector3f(0, -1, 0)), 0.0f, 1e-6f);
  EXPECT_NEAR(moved.norm(), 1.0f, 1e-6f);
  // Opposite normals: a half turn that keeps the tangent tangent and finite.
  const Vector3f flipped = rotate_vector_into_plane(q, Z, -Z);
  EXPECT_TRUE(flipped.allFinite());
  EXPECT_NEAR(flipped.dot(Z), 0.0f, 1e-6f);
  EXPECT_NEAR(flipped.norm(), q.norm(), 1e-6f);
  // The intrinsic position match across opposite normals stays finite too.
  const auto m = compat_position_intrinsic_4(Vector3f::Zero(), Z, X, Vector3f::Zero(), Vector3f(0, 0, 0.1f), -Z, X,
                                             Vector3f(0.2f, 0.1f, 0.1f), 1.0f, 1.0f);
  EXPECT_TRUE(m.second.allFinite());

  // Against Eigen's shortest-arc rotation, evaluated in double precision (in
  // single precision Eigen's own result is off by 2e-5 near opposite normals),
  // for random normal pairs whose cosine is below 0.9999 in magnitude.
  std::mt19937 rng(107);
  std::normal_distribution<float> g;
  int checked = 0;
  while (checked < 10000) {
    const Vector3f s = Vector3f(g(rng), g(rng), g(rng)).normalized();
    const Vector3f t = Vector3f(g(rng), g(rng), g(rng)).normalized();
    if (std::abs(s.dot(t)) >= 0.9999f) continue;
    Vector3f v(g(rng), g(rng), g(rng));
    v -= s * s.dot(v);
    const Vector3f expected =
        (Eigen::Quaterniond::FromTwoVectors(s.cast<double>(), t.cast<double>()) * v.cast<double>()).cast<float>();
    const Vector3f got = rotate_vector_into_plane(v, s, t);
    ASSERT_LT((got - expected).norm(), 1e-5f * std::max(1.0f, v.norm())) << checked << " c " << s.dot(t) << " |v| " << v.norm();
    ++checked;
  }
}

TEST(Compat, OrientationMatchesAndTies) {
  // |d0| = |d1| = 1: the tie goes to t1 = n x q1'.
  const Vector3f q1(1, 1, 0);
  EXPECT_EQ(compat_orientation_intrinsic_4(X, Z, q1, Z).second, Vector3f(1, -1, 0));
  EXPECT_EQ(compat_orientation_intrinsic_index_4(X, Z, q1, Z), std::make_pair(0, 3));
  // Zero q0: every score is zero.
  const Vector3f zero = Vector3f::Zero();
  EXPECT_EQ(compat_orientation_intrinsic_index_2(zero, Z, X, Z), std::make_pair(0, 1));
  EXPECT_EQ(compat_orientation_intrinsic_index_4(zero, Z, X, Z), std::make_pair(0, 3));
  EXPECT_EQ(compat_orientation_intrinsic_index_6(zero, Z, X, Z), std::make_pair(0, 2));
  EXPECT_EQ(compat_orientation_extrinsic_index_2(zero, Z, X, Z), std::make_pair(0, 0));
  EXPECT_EQ(compat_orientation_extrinsic_index_4(zero, Z, X, Z), std::make_pair(0, 0));
  EXPECT_EQ(compat_orientation_extrinsic_index_6(zero, Z, X, Z), std::make_pair(0, 0));
  EXPECT_EQ(compat_orientation_extrinsic_4(zero, Z, X, Z).second, X);
  EXPECT_EQ(compat_orientation_extrinsic_6(zero, Z, X, Z).second, rotate60(X, -Z));
  // The sign bit of -0 decides.
  EXPECT_EQ(compat_orientation_intrinsic_2(Vector3f(-0.0f, -0.0f, -0.0f), Z, X, Z).second, Vector3f(-X));

  // Index forms agree with the vector forms through the rotations.
  const Vector3f a = Vector3f(0.8f, 0.6f, 0.0f), n1 = Vector3f(0.1f, 0.0f, 1.0f).normalized();
  const Vector3f b = Vector3f(0.2f, -0.9f, 0.0f).cross(n1).cross(n1).normalized();
  const auto v4 = compat_orientation_extrinsic_4(a, Z, b, n1);
  const auto i4 = compat_orientation_extrinsic_index_4(a, Z, b, n1);
  EXPECT_NEAR((rotate90_by(a, Z, i4.first) - v4.first).norm(), 0.0f, 1e-6f);
  EXPECT_NEAR((rotate90_by(b, n1, i4.second) - v4.second).norm(), 0.0f, 1e-6f);
  const auto v6 = compat_orientation_extrinsic_6(a, Z, b, n1);
  const auto i6 = compat_orientation_extrinsic_index_6(a, Z, b, n1);
  EXPECT_NEAR((rotate60_by(a, Z, (i6.first + 5) % 6) - v6.first).norm(), 0.0f, 1e-6f);
  EXPECT_NEAR((rotate60_by(b, n1, (i6.second + 5) % 6) - v6.second).norm(), 0.0f, 1e-6f);
  const auto j6 = compat_orientation_intrinsic_index_6(a, Z, b, n1);
  const auto w6 = compat_orientation_intrinsic_6(a, Z, b, n1);
  EXPECT_NEAR((rotate60_by(rotate_vector_into_plane(b, n1, Z), Z, j6.second) - w6.second).norm(), 0.0f, 1e-6f);
}

TEST(Compat, PositionRoundingAndMatches) {
  const Vector3f o = Vector3f::Zero();
  EXPECT_EQ(position_round_4(o, X, Z, Vector3f(0.5f, 0.5f, 0), 1.0f, 1.0f), Vector3f(1, 1, 0));
  EXPECT_EQ(position_round_4(o, X, Z, Vector3f(-0.5f, -0.5f, 0), 1.0f, 1.0f), Vector3f(-1, -1, 0));
  EXPECT_EQ(position_round_3(o, X, Z, Vector3f(0.5f, 0, 0), 1.0f, 1.0f), o);
  // Identical sides: the rounded-down lattice point twice, error 0.
  const Vector3f p(0.3f, 0.2f, 0.0f), oo(0.1f, 0.1f, 0.0f);
  const auto m = compat_position_extrinsic_4(p, Z, X, oo, p, Z, X, oo, 1.0f, 1.0f);
  EXPECT_EQ(m.first, m.second);
  EXPECT_EQ(m.first, oo);
  float error = -1.0f;
  const auto idx = compat_position_extrinsic_index_4(p, Z, X, oo, p, Z, X, oo, 1.0f, 1.0f, &error);
  EXPECT_EQ(idx.first, Vector2i(0, 0));
  EXPECT_EQ(idx.second, Vector2i(0, 0));
  EXPECT_EQ(error, 0.0f);
  // Intrinsic index: neighbour lattice shifted by (2, -1) cells.
  const auto in = compat_position_intrinsic_index_4(o, Z, X, o, X, Z, X, Vector3f(-2.0f, 1.0f, 0.0f), 1.0f, 1.0f, &error);
  EXPECT_EQ(in.second, Vector2i(2, -1));
  EXPECT_EQ(error, 0.0f);
  // A huge offset saturates instead of overflowing int.
  const auto far = compat_position_intrinsic_index_4(o, Z, X, o, X, Z, X, Vector3f(-1e30f, 0, 0), 1.0f, 1.0f);
  EXPECT_EQ(far.second.x(), std::numeric_limits<int>::max());
  const auto nan = compat_position_intrinsic_index_3(o, Z, X, o, X, Z, X, Vector3f(NAN, 0, 0), 1.0f, 1.0f);
  EXPECT_EQ(nan.second, Vector2i(0, 0));
}
