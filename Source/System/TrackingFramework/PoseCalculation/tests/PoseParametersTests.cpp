// Pose parameter blocks: layouts, round trips and the checked intrinsics update.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "Base/KRVException.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"

using namespace KRV;
using namespace KRV::PoseParameters;

namespace {

// The valid flag is a parameter so that a test can start from an invalid pose and see what a
// conversion does to the flag.
EuclideanTransform somePose(bool valid) {
  EuclideanTransform pose;
  pose.setRotation(rotationVectorToQuaternion(OXM::Math::VectorF<double, 3>(0.3, -0.2, 0.9)));
  pose.setTranslation(Vector3(1.0, -2.0, 5.0));
  pose.setValid(valid);
  return pose;
}

// The normalised values scale with the image sides: fx = 1.1 * 640 = 704 and fy = 1.4 * 480 = 672.
// First and last radial coefficients are both set, so the ends of the distortion run can be
// located in a block.
IntrinsicData someIntrinsics() {
  IntrinsicData in(Resolution(640, 480), 1.1, 1.4, 0.48, 0.52, 0.0);
  LensDistortionPerspective d;
  d.setK1(0.1);
  d.setK2(-0.05);
  d.setP1(0.001);
  d.setK6(0.3);
  in.setDistortionParameters(d);
  return in;
}

void expectSameRotation(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto& p = a.getRotation();
  const auto& q = b.getRotation();
  // q and -q describe the same rotation, so the dot product of two unit quaternions may be 1 or
  // -1; its absolute value is compared.
  const double dot = p.w * q.w + p.x * q.x + p.y * q.y + p.z * q.z;
  EXPECT_NEAR(std::fabs(dot), 1.0, 1e-12);
}

}  // namespace

TEST(PoseParameters, PoseBlockRoundTripMarksValid) {
  // Starts out invalid on purpose: the twelve values carry no validity flag, and toExtrinsic marks
  // its result valid regardless of the source.
  const EuclideanTransform pose = somePose(false);
  const std::vector<double> block = toVector(pose);
  ASSERT_EQ(block.size(), 12u);
  const Matrix3 r = quaternionToRotationMatrix(pose.getRotation());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(block[i], r[i]);
  EXPECT_EQ(block[9], 1.0);
  EXPECT_EQ(block[11], 5.0);
  const EuclideanTransform back = toExtrinsic(block.data());
  EXPECT_TRUE(back.isValid());
  // The rotation passes from quaternion to matrix and back, so it is compared up to sign and
  // round-off, while the translation is copied and must match exactly.
  expectSameRotation(back, pose);
  EXPECT_EQ(back.getTranslation(), pose.getTranslation());
  const auto [t, rotation] = readRotationTranslation(block.data());
  EXPECT_EQ(t, pose.getTranslation());
  EXPECT_EQ(rotation, r);
}

TEST(PoseParameters, IdentityAndScaledBlocks) {
  double block[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
  EuclideanTransform pose = toExtrinsic(block);
  EXPECT_EQ(pose.getRotation().w, 1.0);
  EXPECT_EQ(pose.getRotation().x, 0.0);
  EXPECT_EQ(pose.getTranslation(), Vector3(1, 2, 3));
  // Doubling the diagonal gives a matrix that is no rotation. The quaternion read from it must
  // still have unit length.
  for (int i : {0, 4, 8}) block[i] = 2.0;
  pose = toExtrinsic(block);
  const auto& q = pose.getRotation();
  EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1.0, 1e-15);
}

TEST(PoseParameters, CameraParameterRoundTrip) {
  PseudoContiguousMemoryPool pool;
  pool.reset(1000);
  const EuclideanTransform pose = somePose(true);
  const IntrinsicData intrinsics = someIntrinsics();
  std::shared_ptr<OptimizationParameter> parameter = makeCameraParameter(pose, intrinsics, pool, 6);
  EXPECT_EQ(parameter->getId(), 0u);
  // 26 values: 12 for the pose, then fx, fy, cx, cy at 12 to 15, eight distortion coefficients at
  // 16 to 23, and width and height at 24 and 25.
  EXPECT_EQ(parameter->getValueCount(), 26u);
  EXPECT_EQ(parameter->getFreeDimension(), 6u);
  const double* v = parameter->getValuesConst();
  EXPECT_DOUBLE_EQ(v[12], intrinsics.getFx());
  EXPECT_DOUBLE_EQ(v[16], 0.1);
  EXPECT_DOUBLE_EQ(v[23], 0.3);
  EXPECT_EQ(v[24], 640.0);
  EXPECT_EQ(v[25], 480.0);
  EuclideanTransform readPose;
  IntrinsicData readIntrinsics = someIntrinsics();
  // The camera block has no slot for the skew. Reading must leave the target's own value alone, so
  // 0.01 survives although the source camera has 0.
  readIntrinsics.setSkewNorm(0.01);
  readCameraParameter(*parameter, readPose, readIntrinsics);
  expectSameRotation(readPose, pose);
  EXPECT_TRUE(readPose.isValid());
  EXPECT_NEAR(readIntrinsics.getFxNorm(), 1.1, 1e-15);
  EXPECT_NEAR(readIntrinsics.getCyNorm(), 0.52, 1e-15);
  EXPECT_EQ(readIntrinsics.getSkewNorm(), 0.01);
  EXPECT_EQ(readIntrinsics.getDistortionParameters().getCoefficients(),
            intrinsics.getDistortionParameters().getCoefficients());

  // This block is laid out differently from the camera parameter: it is the upper triangle of K,
  // so fy sits at index 3 and cx at 2, with a constant 1 at the end.
  const double* k = allocateIntrinsicBlock(intrinsics, pool);
  EXPECT_DOUBLE_EQ(k[0], intrinsics.getFx());
  EXPECT_DOUBLE_EQ(k[2], intrinsics.getCx());
  EXPECT_DOUBLE_EQ(k[3], intrinsics.getFy());
  EXPECT_EQ(k[5], 1.0);
}

TEST(PoseParameters, FractionalResolutionDividesByTheExactSides) {
  IntrinsicData intrinsics = someIntrinsics();
  // The stored resolution is cut to whole pixels, 1280.9 to 1280, but normalisation divides by the
  // uncut side: 1000 / 1280.9 = 0.7807, where 1000 / 1280 would give 0.78125.
  double block[14] = {1000, 800, 640, 360, 0, 0, 0, 0, 0, 0, 0, 0, 1280.9, 720.2};
  toIntrinsic(block, intrinsics);
  EXPECT_EQ(intrinsics.getWidth(), 1280u);
  EXPECT_EQ(intrinsics.getHeight(), 720u);
  EXPECT_DOUBLE_EQ(intrinsics.getFxNorm(), 1000 / 1280.9);
  EXPECT_DOUBLE_EQ(intrinsics.getCxNorm(), 640 / 1280.9);
  EXPECT_DOUBLE_EQ(intrinsics.getFyNorm(), 800 / 720.2);
  EXPECT_DOUBLE_EQ(intrinsics.getCyNorm(), 360 / 720.2);
}

TEST(PoseParameters, FailingIntrinsicsUpdateChangesNothing) {
  struct Case {
    double fx, width;
    const char* message;
  };
  // The width of 0.5 is not zero itself but becomes 0 as a whole pixel count, so it has to fail
  // like an empty resolution. Messages are compared character for character.
  for (const Case& c : {Case{0.0, 640, "IntrinsicData with focal lenght zero is not allowed."},
                        Case{1000.0, 0, "IntrinsicData with empty resolution is not allowed. Height and width must not be zero."},
                        Case{1000.0, 0.5, "IntrinsicData with empty resolution is not allowed. Height and width must not be zero."}}) {
    SCOPED_TRACE(c.width);
    IntrinsicData intrinsics = someIntrinsics();
    const IntrinsicData before = intrinsics;
    // The distortion entries are 9, unlike those of the camera, so a coefficient written before
    // the checks would show up afterwards.
    double block[14] = {c.fx, 800, 640, 360, 9, 9, 9, 9, 9, 9, 9, 9, c.width, 480};
    try {
      toIntrinsic(block, intrinsics);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The update is all or nothing: validation has to come before the first write to the target,
    // or a caller that catches the exception would hold a half-changed camera.
    EXPECT_TRUE(intrinsics == before);
    EXPECT_EQ(intrinsics.getDistortionParameters().getCoefficients(), before.getDistortionParameters().getCoefficients());
  }
}

TEST(PoseParameters, InvertSwappedHalvesMatchesEigen) {
  // Row-major storage makes the flat index of the result agree with expected.data() below. The
  // matrix is not symmetric, so a transposed result would fail too.
  Eigen::Matrix<double, 6, 6, Eigen::RowMajor> s = Eigen::Matrix<double, 6, 6>::Random();
  // Random entries lie in [-1, 1], so the diagonal is at least 5 and the matrix stays well away
  // from singular.
  s += 6.0 * Eigen::Matrix<double, 6, 6>::Identity();
  const std::array<double, 36> inverse = invertSwappedHalves(s.data());
  Eigen::Matrix<double, 6, 6, Eigen::RowMajor> swapped;
  // Exchanges rows and columns 0 to 2 with 3 to 5: entry (0, 0) comes from (3, 3) and entry (0, 3)
  // from (3, 0). The function has to return the inverse of this reordered matrix, not of its
  // input.
  swapped << s.block<3, 3>(3, 3), s.block<3, 3>(3, 0), s.block<3, 3>(0, 3), s.block<3, 3>(0, 0);
  const Eigen::Matrix<double, 6, 6, Eigen::RowMajor> expected = swapped.inverse();
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(inverse[i], expected.data()[i], 1e-12);
}

TEST(PoseParameters, PoolBlocksAreContiguousRuns) {
  PseudoContiguousMemoryPool pool;
  pool.reset(100);
  const EuclideanTransform pose = somePose(true);
  std::shared_ptr<OptimizationParameter> p = makeExtrinsicParameter(pose, pool, 6);
  double* block = allocateExtrinsicBlock(pose, pool);
  // The pointer comparison holds because nothing else is taken from the pool between the two
  // calls: 3 * 12 = 36 doubles, then the new block.
  EXPECT_EQ(block, p->getValuesConst() + 36);  // values, backup, second backup, then the next block
  for (int i = 0; i < 12; ++i) EXPECT_EQ(block[i], p->getValuesConst()[i]);
}
