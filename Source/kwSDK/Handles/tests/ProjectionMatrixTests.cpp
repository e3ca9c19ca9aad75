// The projection matrix against hand-computed frustums.
#include <gtest/gtest.h>

#include "Handles/kwProjectionMatrix.h"

using KRV::kwSDK::detail::computeProjectionMatrix;
using KRV::kwSDK::detail::ProjectionInput;

namespace {
ProjectionInput input(float w, float h, float fx, float fy, float cx, float cy, float n, float f, uint32_t sw,
                      uint32_t sh, uint32_t rotation, uint32_t mode) {
  // Filled by position, so the arguments must follow the field order of ProjectionInput;
  // reordering fields of the same type there would still compile and mix up the values.
  return ProjectionInput{w, h, fx, fy, cx, cy, n, f, sw, sh, rotation, mode};
}
}  // namespace

TEST(ProjectionMatrixTest, CentredIntrinsicsOnAMatchingScreen) {
  float m[16];
  // Image and screen have the same aspect, so fx is 640 pixels and the centre lies at 320. That
  // gives l = -0.05 and r = 0.05, hence m[0] = 0.2 / 0.1 = 2. Depth: m[10] = -100.1 / 99.9 and
  // m[14] = -20 / 99.9.
  ASSERT_TRUE(computeProjectionMatrix(input(640, 480, 1, 1, 0.5f, 0.5f, 0.1f, 100, 640, 480, 0, 0), m));
  for (int i = 0; i < 16; ++i) {
    switch (i) {
      case 0:
      case 5: EXPECT_FLOAT_EQ(m[i], 2.0f); break;
      case 10: EXPECT_NEAR(m[i], -1.002002f, 1e-6); break;
      case 11: EXPECT_FLOAT_EQ(m[i], -1.0f); break;
      case 14: EXPECT_NEAR(m[i], -0.2002002f, 1e-6); break;
      default: EXPECT_NEAR(m[i], 0.0f, 1e-7) << i;
    }
  }
}

TEST(ProjectionMatrixTest, CoverAndFitModesAndDefaultPlanes) {
  struct Case {
    uint32_t mode;
    float m0, m5;
  } cases[] = {{0, 2.28f, 4.053333f}, {1, 1.71f, 3.04f}};
  for (const Case& c : cases) {
    float m[16];
    // Both planes are negative and become 0.1 and 10000, which the two depth terms below confirm.
    ASSERT_TRUE(computeProjectionMatrix(input(640, 480, 1.14f, 1.52f, 0.5f, 0.5f, -1, -1, 1280, 720, 0, c.mode), m));
    EXPECT_NEAR(m[0], c.m0, 1e-5);
    EXPECT_NEAR(m[5], c.m5, 1e-5);
    EXPECT_NEAR(m[10], -1.00002f, 1e-6);
    EXPECT_NEAR(m[14], -0.200002f, 1e-6);
  }
}

TEST(ProjectionMatrixTest, PrincipalPointFollowsTheRenderRotation) {
  struct Case {
    uint32_t screenWidth, screenHeight, rotation;
    float m8, m9;
  } cases[] = {{640, 480, 0, -0.2f, -0.2f}, {640, 480, 1, 0.2f, 0.2f}, {480, 640, 2, 0.2f, -0.2f},
               {480, 640, 3, -0.2f, 0.2f},  {640, 480, 7, -0.2f, -0.2f}};
  for (const Case& c : cases) {
    float m[16];
    ASSERT_TRUE(computeProjectionMatrix(
        input(640, 480, 1, 1, 0.6f, 0.4f, 0.1f, 100, c.screenWidth, c.screenHeight, c.rotation, 0), m));
    EXPECT_NEAR(m[8], c.m8, 1e-5) << c.rotation;
    EXPECT_NEAR(m[9], c.m9, 1e-5) << c.rotation;
  }
  // Rotated screens swap the focal terms of the unrotated screen.
  float upright[16], turned[16];
  // The focal values differ on purpose: they give m[0] = 2 and m[5] = 2.667, so a missing swap
  // would show.
  ASSERT_TRUE(computeProjectionMatrix(input(640, 480, 1, 1.3333333f, 0.5f, 0.5f, 1, 100, 640, 480, 0, 0), upright));
  ASSERT_TRUE(computeProjectionMatrix(input(640, 480, 1, 1.3333333f, 0.5f, 0.5f, 1, 100, 480, 640, 2, 0), turned));
  EXPECT_FLOAT_EQ(turned[0], upright[5]);
  EXPECT_FLOAT_EQ(turned[5], upright[0]);
}

TEST(ProjectionMatrixTest, DegenerateInputsAreRefused) {
  float m[16];
  EXPECT_FALSE(computeProjectionMatrix(input(640, 480, 1, 1, 0.5f, 0.5f, 0.1f, 100, 640, 0, 0, 0), m));
  EXPECT_FALSE(computeProjectionMatrix(input(640, 0, 1, 1, 0.5f, 0.5f, 0.1f, 100, 640, 480, 0, 0), m));
  // Equal planes would make the depth terms divide by f - n = 0.
  EXPECT_FALSE(computeProjectionMatrix(input(640, 480, 1, 1, 0.5f, 0.5f, 5, 5, 640, 480, 0, 0), m));
  // A zero far plane is kept (not replaced) and still gives a matrix.
  EXPECT_TRUE(computeProjectionMatrix(input(640, 480, 1, 1, 0.5f, 0.5f, 0.1f, 0, 640, 480, 0, 0), m));
}
