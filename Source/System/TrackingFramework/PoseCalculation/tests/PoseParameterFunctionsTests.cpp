// Pose parameter functions: every derivative against central finite
// differences of its update rule, for all six parameterisations.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameterFunctions.h"

using namespace KRV;
using namespace KRV::PoseParameterFunctions;

namespace {

using Block = std::array<double, 12>;
using Update = void (*)(const double*, double*, void**);

// Packs a rotation vector and a translation into the 12-value pose block: the 3x3 rotation, row by
// row, in entries 0 to 8 and the translation in 9 to 11. A zero rotation vector gives the identity
// rotation, which later tests use as a neutral frame.
Block poseBlock(double wx, double wy, double wz, double tx, double ty, double tz) {
  OXM::Math::MatrixF<double, 3, 3> r;
  rotationVectorToRotationMatrix(r, OXM::Math::VectorF<double, 3>(wx, wy, wz));
  Block b;
  for (int i = 0; i < 9; ++i) b[i] = r[i];
  b[9] = tx;
  b[10] = ty;
  b[11] = tz;
  return b;
}

// All three blocks turn about a skew axis and have non-zero translations, so mixed-up rows,
// columns or blocks change the numbers instead of cancelling out.
const Block kPose = poseBlock(0.2, -0.4, 0.3, 0.1, -0.2, 4.0);
const Block kFrame = poseBlock(-0.1, 0.05, 0.2, 0.3, 0.1, -0.2);
const Block kConstraint = poseBlock(0.4, 0.3, -0.6, 0.2, -0.7, 0.4);
// The upper triangle of K, row by row: fx = 800, skew = 0.5, cx = 320, fy = 780, cy = 240 and the
// closing 1.
const std::array<double, 6> kIntrinsics = {800.0, 0.5, 320.0, 780.0, 240.0, 1.0};

// P = K [M R | M t + m] of a pose block.
std::array<double, 12> projection(const Block& pose) {
  // The block order is fixed: pose, intrinsics, frame. The derivative functions below take the
  // same order, with the constraint as a fourth block.
  const double* blocks[3] = {pose.data(), kIntrinsics.data(), kFrame.data()};
  std::array<double, 12> p;
  projectionMatrixValues(blocks, p.data());
  return p;
}

// P entry (r, c) in the value layout: 3r + c for c < 3, 9 + r for c = 3.
double entry(const std::array<double, 12>& p, int r, int c) { return c < 3 ? p[3 * r + c] : p[9 + r]; }

// Central difference of P(r, c) along increment component i.
double finiteDifference(Update update, int dims, int i, int r, int c) {
  // P(0, 3) is in the thousands here, so round-off divided by 2h is around 1e-7. That stays far
  // below the 1e-4 tolerance of the comparison, while the truncation error shrinks with h squared.
  const double h = 1e-6;
  // The update signature takes mutable side blocks, hence the cast. kConstraint is a const object,
  // so an update must not write through this pointer.
  void* others[1] = {const_cast<double*>(kConstraint.data())};
  std::vector<double> inc(static_cast<std::size_t>(dims), 0.0);
  inc[static_cast<std::size_t>(i)] = h;
  // Updates work in place, so both steps start from a fresh copy of kPose. Applying -h to the
  // already moved block would difference around another point.
  Block plus = kPose;
  update(inc.data(), plus.data(), others);
  inc[static_cast<std::size_t>(i)] = -h;
  Block minus = kPose;
  update(inc.data(), minus.data(), others);
  return (entry(projection(plus), r, c) - entry(projection(minus), r, c)) / (2 * h);
}

// Where a derivative function stores d P(r, c) / d increment_i, or -1.
using Layout = std::function<int(int r, int c, int i)>;

// One parameterisation under test: its update rule with dims increment components, the function
// that writes count derivative values, and the map from (r, c, i) to the slot of each value.
struct Case {
  const char* name;
  Update update;
  int dims;
  void (*derivatives)(const double**, double*);
  int count;
  Layout layout;
};

}  // namespace

TEST(PoseParameterFunctions, DerivativesMatchFiniteDifferences) {
  // The layouts split into the left 3x3 part of P and its fourth column. For 6dof, P(1, 2) by
  // component 1 is value 9 + 6 + 1 = 16 and P(2, 3) by component 4 is 27 + 6 + 1 = 34.
  // Camera-centred needs 27 + 3 * 6 = 45 values, since there the rotation also moves the fourth
  // column.
  const Case cases[] = {
      {"6dof", updatePose6Dof, 6, projectionDerivatives6Dof, 36,
       [](int r, int c, int i) { return c < 3 && i < 3 ? 9 * r + 3 * c + i : (c == 3 && i >= 3 ? 27 + 3 * r + (i - 3) : -1); }},
      {"camera-centred", updatePoseCameraCentred, 6, projectionDerivativesCameraCentred, 45,
       [](int r, int c, int i) { return c < 3 && i < 3 ? 9 * r + 3 * c + i : (c == 3 ? 27 + 6 * r + i : -1); }},
      {"about axis", updatePoseAboutAxis, 4, projectionDerivativesAboutAxis, 18,
       [](int r, int c, int i) { return c < 3 && i == 0 ? 3 * r + c : (c == 3 && i > 0 ? 9 + 3 * r + (i - 1) : -1); }},
      {"planar motion", updatePosePlanarMotion, 3, projectionDerivativesPlanarMotion, 15,
       [](int r, int c, int i) { return c < 3 && i == 0 ? 3 * r + c : (c == 3 && i > 0 ? 9 + 2 * r + (i - 1) : -1); }},
      {"direction", updateTranslationAlongDirection, 1,
       [](const double** b, double* out) {
         // This function takes no pose block, because the fourth column is linear in the
         // translation. The list is therefore rebuilt as intrinsics, frame, constraint.
         const double* blocks[3] = {b[1], b[2], kConstraint.data()};
         directionImageValues(blocks, out);
       },
       3, [](int r, int c, int) { return c == 3 ? r : -1; }},
      {"plane", updateTranslationInPlane, 2,
       [](const double** b, double* out) {
         // The same reordering as for the direction case; here two in-plane components give two
         // values per row of the fourth column.
         const double* blocks[3] = {b[1], b[2], kConstraint.data()};
         planeTranslationImageValues(blocks, out);
       },
       6, [](int r, int c, int i) { return c == 3 ? 2 * r + i : -1; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const double* blocks[4] = {kPose.data(), kIntrinsics.data(), kFrame.data(), kConstraint.data()};
    // Filled with NaN so that a slot the function leaves unwritten fails EXPECT_NEAR, where a zero
    // could pass for a vanishing derivative.
    std::vector<double> d(static_cast<std::size_t>(k.count), std::nan(""));
    k.derivatives(blocks, d.data());
    std::vector<bool> used(static_cast<std::size_t>(k.count), false);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        for (int i = 0; i < k.dims; ++i) {
          const double fd = finiteDifference(k.update, k.dims, i, r, c);
          const int at = k.layout(r, c, i);
          // Combinations without a slot are skipped, whatever their finite difference is; a
          // derivative missing from the list is not reported here.
          if (at < 0) continue;
          used[static_cast<std::size_t>(at)] = true;
          // The tolerance is absolute near zero and relative for large values: 1e-4 at fd = 0,
          // about 0.1 at fd = 1000.
          EXPECT_NEAR(d[static_cast<std::size_t>(at)], fd, 1e-4 * (1.0 + std::fabs(fd)))
              << "P(" << r << "," << c << ") / inc " << i;
        }
    // Guards the layout itself: a slot that no (r, c, i) maps to would otherwise go uncompared
    // without notice.
    for (std::size_t v = 0; v < used.size(); ++v) EXPECT_TRUE(used[v]) << "value " << v << " not checked";
  }
}

TEST(PoseParameterFunctions, AngleDerivativesOfTheFourthColumnAreAbsent) {
  // The about-axis and planar-motion updates rotate the translation, so the
  // fourth column does depend on the angle; their derivative lists hold 18
  // and 15 values without it.
  EXPECT_GT(std::fabs(finiteDifference(updatePoseAboutAxis, 4, 0, 0, 3)), 1.0);
  // Increment component 0 is the angle in both rules. The bound of 1.0 lies far above the noise of
  // the difference quotient, so the dependence is real.
  EXPECT_GT(std::fabs(finiteDifference(updatePosePlanarMotion, 3, 0, 0, 3)), 1.0);
}

TEST(PoseParameterFunctions, UpdateEdgeCasesAndSize) {
  Block b = kPose;
  const double onlyTranslation[6] = {0, 0, 0, 1, 2, 3};
  // A null side-block list is accepted here, as this rule needs no constraint. The zero rotation
  // part must leave the nine rotation entries bit-identical, hence EXPECT_EQ.
  updatePose6Dof(onlyTranslation, b.data(), nullptr);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(b[i], kPose[i]);
  EXPECT_EQ(b[9], kPose[9] + 1);
  EXPECT_EQ(b[11], kPose[11] + 3);

  b = kPose;
  const double onlyRotation[6] = {0, 0, 0.5, 0, 0, 0};
  updatePoseCameraCentred(onlyRotation, b.data(), nullptr);
  // The camera-centred rule rotates the translation along with the rotation: a turn of 0.5 about
  // the third axis takes x = 0.1, y = -0.2 to x = 0.0878 + 0.0959 = 0.1836.
  EXPECT_NEAR(b[9], std::cos(0.5) * kPose[9] - std::sin(0.5) * kPose[10], 1e-12);

  b = kPose;
  const double zero[3] = {0, 0, 0};
  void* others[1] = {const_cast<double*>(kConstraint.data())};
  updatePosePlanarMotion(zero, b.data(), others);
  // A zero planar increment has to reproduce the pose up to round-off; unlike the 6dof case above,
  // bit equality is not demanded.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(b[i], kPose[i], 1e-12);

  // With F the identity, a rotation about the reference frame's third axis.
  const Block identity = poseBlock(0, 0, 0, 0, 0, 0);
  void* identityFrame[1] = {const_cast<double*>(identity.data())};
  b = poseBlock(0, 0, 0, 1, 0, 0);
  // A quarter turn takes the translation (1, 0, 0) to (0, 1, 0), which pins the sign of the angle
  // as well as the axis.
  const double quarter[3] = {1.5707963267948966, 0, 0};
  updatePosePlanarMotion(quarter, b.data(), identityFrame);
  EXPECT_NEAR(b[9], 0.0, 1e-12);
  EXPECT_NEAR(b[10], 1.0, 1e-12);

  double size = 0;
  poseBlockSquaredSize(identity.data(), &size);
  EXPECT_EQ(size, 2.4674012660980225);
  poseBlockSquaredSize(kPose.data(), &size);
  // Two poses with different rotations share the same constant, so the size varies with the
  // translation alone: 0.1² + 0.2² + 4² is added to it.
  EXPECT_DOUBLE_EQ(size, 0.01 + 0.04 + 16.0 + 2.4674012660980225);
}

TEST(PoseParameterFunctions, ProjectionOfIdentityFrameAndCamera) {
  const Block identity = poseBlock(0, 0, 0, 0, 0, 0);
  const std::array<double, 6> unitK = {1, 0, 0, 1, 0, 1};
  // With K and the frame both the identity, P = [R | t]. Equality entry by entry shows that the
  // projection values use the same order as the pose block.
  const double* blocks[3] = {kPose.data(), unitK.data(), identity.data()};
  double p[12];
  projectionMatrixValues(blocks, p);
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(p[i], kPose[i]);
}
