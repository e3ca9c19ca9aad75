// The binding's 4 x 4 routines against Eigen.

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>

#include "kwMatrix4.h"

namespace {

TEST(ObjCMatrix4Test, ProductAndInverseMatchEigen) {
  Eigen::Matrix4f a, b;
  a << 2, 0.5f, -1, 3, 0, 1, 4, -2, 1, -3, 2, 0.25f, 0, 0, 0, 1;
  b << 1, 2, 3, 4, 0, -1, 0.5f, 2, 3, 0, 1, -1, 0, 0, 0, 1;
  float product[16];
  kwMatrix4::multiply(a.data(), b.data(), product);
  const Eigen::Matrix4f expected = a * b;
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(product[i], expected.data()[i], 1e-4f) << i;
  }
  float inverse[16];
  ASSERT_TRUE(kwMatrix4::invert(a.data(), inverse));
  const Eigen::Matrix4f expectedInverse = a.inverse();
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(inverse[i], expectedInverse.data()[i], 1e-5f) << i;
  }
  // A singular matrix gives the identity.
  const Eigen::Matrix4f singular = Eigen::Matrix4f::Zero();
  EXPECT_FALSE(kwMatrix4::invert(singular.data(), inverse));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(inverse[i], i % 5 == 0 ? 1.0f : 0.0f);
  }
}

// Every branch of the quaternion extraction: positive trace, and each
// diagonal element the largest (half turns about x, y and z).
TEST(ObjCMatrix4Test, QuaternionOfARotationUpToSign) {
  const Eigen::Quaternionf rotations[] = {
      Eigen::Quaternionf(0.9f, 0.1f, -0.3f, 0.2f).normalized(),
      Eigen::Quaternionf(0.0f, 1.0f, 0.0f, 0.0f),
      Eigen::Quaternionf(0.0f, 0.0f, 1.0f, 0.0f),
      Eigen::Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
      Eigen::Quaternionf(0.1f, 0.7f, 0.7f, 0.1f).normalized(),
      Eigen::Quaternionf(0.05f, -0.2f, 0.3f, 0.93f).normalized(),
  };
  for (const Eigen::Quaternionf& q : rotations) {
    Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
    m.block<3, 3>(0, 0) = q.toRotationMatrix();
    m.block<3, 1>(0, 3) = Eigen::Vector3f(1, 2, 3);
    float out[4];
    kwMatrix4::quaternionFromMatrix(m.data(), out);
    const float sign = (out[0] * q.x() + out[1] * q.y() + out[2] * q.z() + out[3] * q.w()) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * out[0], q.x(), 1e-5f);
    EXPECT_NEAR(sign * out[1], q.y(), 1e-5f);
    EXPECT_NEAR(sign * out[2], q.z(), 1e-5f);
    EXPECT_NEAR(sign * out[3], q.w(), 1e-5f);
  }
}

TEST(ObjCMatrix4Test, HostMatrixOfAPoseFlipsYAndZ) {
  const float t[3] = {1, 2, 3};
  const Eigen::Quaternionf q = Eigen::Quaternionf(0.8f, 0.2f, -0.4f, 0.4f).normalized();
  const float r[4] = {2 * q.x(), 2 * q.y(), 2 * q.z(), 2 * q.w()};  // normalised inside
  float out[16];
  kwMatrix4::hostMatrixFromPose(t, r, out);
  Eigen::Matrix4f pose = Eigen::Matrix4f::Identity();
  pose.block<3, 3>(0, 0) = q.toRotationMatrix();
  pose.block<3, 1>(0, 3) = Eigen::Vector3f(1, 2, 3);
  const Eigen::Matrix4f expected = Eigen::Vector4f(1, -1, -1, 1).asDiagonal() * pose;
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(out[i], expected.data()[i], 1e-5f) << i;
  }
  // A zero quaternion gives no NaN: the rotation of the identity.
  const float zero[4] = {0, 0, 0, 0};
  kwMatrix4::hostMatrixFromPose(t, zero, out);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[5], -1.0f);
  EXPECT_EQ(out[10], -1.0f);
}

}  // namespace
