/*
 * Pins down the conventions of the rigid and the scaled transform and of the homogeneous points:
 * composition order, inversion, averaging, text forms and how the validity flag travels. Products
 * are checked by sending a point through the combined transform and through its factors in turn.
 * The two transform types differ on purpose in places, notably in whether equality and inversion
 * look at the flag, so a change to one should not be copied blindly to the other.
 */
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <limits>
#include <sstream>

#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVHomgPoint.h"
#include "Math/KRVRotationFunctions.h"
#include "Math/KRVSimilarityTransform.h"

using namespace KRV;
using OXM::Math::MatrixF;
using OXM::Math::QuaternionT;
using OXM::Math::VectorF;
using M3 = MatrixF<double, 3, 3>;
using V3 = VectorF<double, 3>;

namespace {
// r is a rotation vector: its direction is the axis and its length the angle in radians. The
// constructor takes the translation first, so the arguments swap places here.
EuclideanTransform sample(const V3& r, const V3& t, bool valid = true) {
  return EuclideanTransform(t, rotationVectorToQuaternion(r), valid);
}
void expectVectorNear(const V3& a, const V3& b, double tol) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}
}  // namespace

TEST(EuclideanTransformTest, IdentityAndEquality) {
  EXPECT_FALSE(EuclideanTransform::identity() == EuclideanTransform());
  EXPECT_TRUE(EuclideanTransform::identity() == EuclideanTransform(V3(), QuaternionT<double>(1, 0, 0, 0), true));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const EuclideanTransform withNan(V3(nan, 0, 0), QuaternionT<double>(), true);
  // Comparison goes by value with no shortcut for the same object, so a NaN makes a transform
  // unequal even to itself. It is not a byte comparison either: -0.0 equals 0.0 below.
  EXPECT_FALSE(withNan == withNan);
  EXPECT_TRUE(EuclideanTransform(V3(-0.0, 0, 0), QuaternionT<double>(), true) == EuclideanTransform::identity());
}

TEST(EuclideanTransformTest, ComposeInverseAndPoints) {
  const EuclideanTransform a = sample(V3(0.1, -0.4, 0.3), V3(1, 2, 3));
  const EuclideanTransform b = sample(V3(-0.2, 0.5, 0.1), V3(-1, 0.5, 2));
  const V3 p(0.3, -0.7, 1.9);
  expectVectorNear((a * b) * p, a * (b * p), 1e-12);
  const EuclideanTransform id = a * a.inverse();
  expectVectorNear(id.getTranslation(), V3(), 1e-12);
  // q and -q describe the same rotation, so only the magnitude of w is fixed.
  EXPECT_NEAR(std::fabs(id.getRotation().w), 1.0, 1e-12);
  EXPECT_TRUE(id.isValid());
  // The rigid inverse carries the flag over, and a product is valid only if both factors are.
  EXPECT_FALSE(a.inverse().isValid() != a.isValid());
  EXPECT_FALSE((a * sample(V3(), V3(), false)).isValid());
  EXPECT_FALSE((sample(V3(), V3(), false) * a).isValid());
  // The camera centre maps to the origin.
  expectVectorNear(a * a.getInverseTranslation(), V3(), 1e-12);
  EuclideanTransform c = a;
  // Sets the translation indirectly, by naming the point that the transform must send to the
  // origin.
  c.setInverseTranslation(V3(4, 5, 6));
  expectVectorNear(c * V3(4, 5, 6), V3(), 1e-12);
  // Cross-check against Eigen's isometry.
  const QuaternionT<double>& q = a.getRotation();
  Eigen::Isometry3d e = Eigen::Isometry3d::Identity();
  // Eigen's constructor takes w first. rotate() multiplies on the right and pretranslate() on the
  // left, giving p -> R * p + t; translate() in its place would rotate the offset as well.
  e.rotate(Eigen::Quaterniond(q.w, q.x, q.y, q.z));
  e.pretranslate(Eigen::Vector3d(1, 2, 3));
  const Eigen::Vector3d ep = e * Eigen::Vector3d(p[0], p[1], p[2]);
  expectVectorNear(a * p, V3(ep.x(), ep.y(), ep.z()), 1e-12);
}

TEST(EuclideanTransformTest, NonUnitQuaternionIsKeptUntilComposed) {
  const EuclideanTransform t(V3(), QuaternionT<double>(2, 0, 0, 0), true);
  // The constructor stores the quaternion as given. Composition normalises: the raw product of (2,
  // 0, 0, 0) with itself is (4, 0, 0, 0), yet the result is (1, 0, 0, 0).
  EXPECT_EQ(t.getRotation(), QuaternionT<double>(2, 0, 0, 0));
  EXPECT_EQ(t.getRotationMatrix(), M3::identity());
  EXPECT_EQ((t * t).getRotation(), QuaternionT<double>(1, 0, 0, 0));
}

TEST(EuclideanTransformTest, HomogeneousMatrices) {
  const EuclideanTransform a = sample(V3(0.4, 0.1, -0.3), V3(1, -2, 3));
  const MatrixF<double, 4, 4> H = a.toHomogeneousMatrix();
  EXPECT_EQ(a.toColumnMajorHomogeneousMatrix(), H.transpose());
  const EuclideanTransform back = EuclideanTransform::fromHomogeneousMatrix(H);
  EXPECT_TRUE(back.isValid());
  const double dot = back.getRotation().w * a.getRotation().w + back.getRotation().x * a.getRotation().x +
                     back.getRotation().y * a.getRotation().y + back.getRotation().z * a.getRotation().z;
  // A dot product of 1 or -1 between unit quaternions means the same rotation, as the conversion
  // from a matrix may return either sign.
  EXPECT_NEAR(std::fabs(dot), 1.0, 1e-12);
  // With a tolerance of 0 the translation must survive the round trip exactly.
  expectVectorNear(back.getTranslation(), a.getTranslation(), 0);
}

TEST(EuclideanTransformTest, TextForm) {
  std::ostringstream out;
  out << EuclideanTransform::identity();
  EXPECT_EQ(out.str(), "calibrated       = 1\nrot (quaternion) = 1 0 0 0\ntranslation      = [0 0 0 ]\n");
  std::ostringstream out2;
  out2.precision(3);
  // The operator prints 0.1 with 17 significant digits despite the stream's precision of 3, and
  // puts that precision back: the number streamed afterwards appears as 0.123.
  out2 << EuclideanTransform(V3(0.1, 2, 3), QuaternionT<double>(), false) << 0.123456;
  EXPECT_EQ(out2.str(),
            "calibrated       = 0\nrot (quaternion) = 1 0 0 0\ntranslation      = [0.10000000000000001 2 3 ]\n0.123");
}

TEST(SimilarityTransformTest, EuclideanParts) {
  const EuclideanTransform e = sample(V3(0.2, 0.1, -0.5), V3(1, 2, 3));
  const SimilarityTransform s(e, 2.0);
  // The scale acts after the rigid transform: 2 * (R * p + t) = 2 * R * p + 2 * t, so (1, 2, 3) is
  // stored as (2, 4, 6). getEuclideanTransform divides the scale out again, while getRigidPart
  // returns the stored translation as it is.
  EXPECT_EQ(s.getTranslation(), V3(2, 4, 6));
  expectVectorNear(s.getEuclideanTransform().getTranslation(), e.getTranslation(), 1e-15);
  EXPECT_EQ(s.getRigidPart().getTranslation(), V3(2, 4, 6));
  const V3 p(1, -1, 0.5);
  expectVectorNear(s * p, (e * p) * 2.0, 1e-12);
  EXPECT_EQ(SimilarityTransform().getScale(), 1.0);
  EXPECT_FALSE(SimilarityTransform().isValid());
  EXPECT_TRUE(SimilarityTransform::identity().isValid());
}

TEST(SimilarityTransformTest, ComposeAndInverse) {
  const SimilarityTransform a(sample(V3(0.2, 0.1, -0.5), V3(1, 2, 3), false), 2.0);
  const SimilarityTransform b(sample(V3(-0.3, 0.4, 0.2), V3(-1, 0, 2)), 0.5);
  const V3 p(0.3, 0.2, -0.1);
  expectVectorNear((a * b) * p, a * (b * p), 1e-12);
  const SimilarityTransform inv = a.inverse();
  // Here a is invalid, yet its inverse is valid, unlike the rigid transform's inverse, which keeps
  // the flag.
  EXPECT_TRUE(inv.isValid());
  EXPECT_EQ(inv.getScale(), 0.5);
  const SimilarityTransform id = a * inv;
  expectVectorNear(id.getTranslation(), V3(), 1e-12);
  EXPECT_NEAR(id.getScale(), 1.0, 1e-15);
  const SimilarityTransform zero(QuaternionT<double>(), V3(1, 0, 0), 0.0, true);
  // A zero scale does not throw; the inverse simply holds non-finite numbers.
  EXPECT_TRUE(std::isinf(zero.inverse().getScale()));
  EXPECT_FALSE(std::isfinite(zero.inverse().getTranslation()[0]));
  // Mixed products with Euclidean transforms.
  const EuclideanTransform e = sample(V3(0.1, 0.2, 0.3), V3(3, 2, 1));
  expectVectorNear((e * b) * p, e * (b * p), 1e-12);
  expectVectorNear((b * e) * p, b * (e * p), 1e-12);
  EXPECT_FALSE((e * a).isValid());
  // Equality ignores the flag.
  SimilarityTransform c = b;
  c.setValid(false);
  EXPECT_TRUE(c == b);
}

TEST(SimilarityTransformTest, PointsAndCovariance) {
  const SimilarityTransform s(sample(V3(0.2, 0.1, -0.5), V3(1, 2, 3)), 1.5);
  // (2, 4, 6, 2) and (1, 2, 3, 1) are the same point, and the result comes back with w exactly 1.
  const HomgPoint3T<double> a = s * HomgPoint3T<double>(2, 4, 6, 2);
  const HomgPoint3T<double> b = s * HomgPoint3T<double>(1, 2, 3, 1);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1e-12);
  EXPECT_EQ(a.w(), 1.0);
  const MatrixF<double, 4, 4> H = s.toHomogeneousMatrix();
  const VectorF<double, 4> h = H * VectorF<double, 4>(1, 2, 3, 1);
  expectVectorNear(V3(h[0] / h[3], h[1] / h[3], h[2] / h[3]), s * V3(1, 2, 3), 1e-12);
  HomgPoint3CovT<double> pc(1, 2, 3);
  pc.setCovariance(M3::identity());
  const HomgPoint3CovT<double> moved = s * pc;
  const M3 C = moved.getCovariance();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(C(r, c), r == c ? 2.25 : 0.0, 1e-12);
}

TEST(SimilarityTransformTest, Average) {
  SimilarityTransform target(rotationVectorToQuaternion(V3(0.1, 0, 0)), V3(9, 9, 9), 3.0, true);
  // With nothing to average, only the flag is cleared and the old values stay. A list holding only
  // invalid transforms does the same.
  target.setToAverage({});
  EXPECT_FALSE(target.isValid());
  EXPECT_EQ(target.getScale(), 3.0);
  target.setValid(true);
  target.setToAverage({SimilarityTransform()});
  EXPECT_FALSE(target.isValid());
  EXPECT_EQ(target.getTranslation(), V3(9, 9, 9));
  const SimilarityTransform a(rotationVectorToQuaternion(V3(0, 0, 0.2)), V3(1, 0, 0), 1.0, true);
  const SimilarityTransform b(rotationVectorToQuaternion(V3(0, 0, 0.6)), V3(3, 0, 0), 3.0, true);
  // The invalid entry is skipped, not counted as zero: the translation is (1 + 3) / 2 = 2, where
  // three entries would give 4 / 3. The scale is the arithmetic mean of 1 and 3, and the angles
  // 0.2 and 0.6 meet at 0.4.
  target.setToAverage({a, SimilarityTransform(), b});
  EXPECT_TRUE(target.isValid());
  expectVectorNear(target.getTranslation(), V3(2, 0, 0), 1e-15);
  EXPECT_EQ(target.getScale(), 2.0);
  V3 r;
  rotationMatrixToRotationVector(target.getRotationMatrix(), r);
  expectVectorNear(r, V3(0, 0, 0.4), 1e-12);
}

TEST(SimilarityTransformTest, TextInAndOut) {
  std::ostringstream out;
  out << SimilarityTransform::identity();
  EXPECT_EQ(out.str(), "rot (quaternion) = 1 0 0 0\ntranslation      = [0 0 0 ]\nscale       = 1\nvalid       = 1\n");
  // Input is the bare form, quaternion with w first, bracketed translation, then scale, and not
  // the labelled text that operator<< writes.
  std::istringstream in("0 1 0 0 [1 2 3] 2.5");
  SimilarityTransform s;
  in >> s;
  EXPECT_TRUE(bool(in));
  EXPECT_EQ(s.getRotation(), QuaternionT<double>(0, 1, 0, 0));
  EXPECT_EQ(s.getTranslation(), V3(1, 2, 3));
  EXPECT_EQ(s.getScale(), 2.5);
}

TEST(SimilarityTransformTest, SetRotationVectorUses1e6Threshold) {
  SimilarityTransform s;
  // An angle of 5e-7 is below the threshold and gives exactly the identity, while 2e-6 is above it
  // and must leave a trace in the quaternion.
  s.setRotationVector(V3(0, 0, 5e-7));
  EXPECT_EQ(s.getRotation(), QuaternionT<double>(1, 0, 0, 0));
  s.setRotationVector(V3(0, 0, 2e-6));
  EXPECT_NE(s.getRotation(), QuaternionT<double>(1, 0, 0, 0));
  EXPECT_EQ(s.getRotationMatrixColumnMajor(), s.getRotationMatrix().transpose());
}

TEST(HomgPointTest, DefaultsAndLayout) {
  const HomgPoint2T<double> p2;
  EXPECT_EQ(p2.x(), 0);
  EXPECT_EQ(p2.w(), 1);
  const HomgPoint3T<float> p3;
  EXPECT_EQ(p3.w(), 1.0f);
  const HomgPoint3CovT<double> pc;
  EXPECT_EQ(pc.getCovariance(), M3());
  // The point has a polymorphic base, yet data() must still address the first coordinate.
  const Base* base = &p2;
  EXPECT_NE(dynamic_cast<const HomgPoint2T<double>*>(base), nullptr);
  HomgPoint2T<double> q(1, 2, 4);
  EXPECT_EQ(q.data()[1], 2);
  q.w() = 1;
  EXPECT_EQ(q[2], 1);
}
