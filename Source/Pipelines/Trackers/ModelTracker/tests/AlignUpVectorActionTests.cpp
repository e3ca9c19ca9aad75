// Removing the tilt of a pose of a rotationally symmetric model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Math/KRVRotationFunctions.h"
#include "ModelTracker/KRVAlignUpVectorAction.h"
#include "TestSupport/KRVTestLogCapture.h"

namespace KRV {
namespace {

using Vector3 = OXM::Math::Vector3d;
constexpr double kPi = 3.14159265358979323846;

OneDRotationConstraint symmetry(const Vector3& centre, const Vector3& upModel, const Vector3& upWorld) {
  OneDRotationConstraint constraint;
  constraint.centerModel = centre;
  constraint.upModel = upModel;
  constraint.upWorld = upWorld;
  return constraint;
}

// The arguments run rotation first, then translation, the reverse of the EuclideanTransform
// constructor it calls. The rotation vector is axis times angle in radians.
EuclideanTransform rigid(const Vector3& rotationVector, const Vector3& translation, bool valid = true) {
  return EuclideanTransform(translation, rotationVectorToQuaternion(rotationVector), valid);
}

void expectNear(const Vector3& actual, const Vector3& expected, double tolerance, const std::string& what) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << "[" << i << "]";
}

// The world's view of the model's up axis under a corrected pose.
Vector3 upInWorld(const SimilarityTransform& pose, const EuclideanTransform& cameraFromWorld, const Vector3& upModel) {
  // The pose's rotation takes the axis from the model to the camera, and the inverse of
  // cameraFromWorld takes it on to the world. Only rotations are applied, because a direction has
  // no position.
  return cameraFromWorld.inverse().getRotationMatrix() * (pose.getRotationMatrix() * upModel);
}

// Both constraint types without a symmetry must hand the pose back untouched, even though the
// camera is turned by 0.5 rad against the world.
TEST(AlignUpVectorActionTest, PosesOfModelsWithoutSymmetryPassBitForBit) {
  const SimilarityTransform pose(rotationVectorToQuaternion(Vector3(0.3, -0.2, 0.1)), Vector3(1.0, 2.0, 3.0), 2.5,
                                 true);
  for (const ModelTrackerConstraint& constraint : {ModelTrackerConstraint(NoConstraint{}),
                                                   ModelTrackerConstraint(NoConstraintLegacy{})}) {
    const SimilarityTransform result =
        AlignUpVectorAction::rotateToAlignUpVector(pose, rigid(Vector3(0.5, 0.0, 0.0), Vector3(0.0, 0.0, 0.0)),
                                                   constraint);
    // Comparing bytes instead of using a tolerance also catches a pose that was taken apart and
    // rebuilt with a rounding error in the last digit.
    EXPECT_EQ(std::memcmp(&result.getTranslation(), &pose.getTranslation(), sizeof(Vector3)), 0);
    EXPECT_EQ(std::memcmp(&result.getRotation(), &pose.getRotation(), sizeof(pose.getRotation())), 0);
    EXPECT_EQ(result.getScale(), 2.5);
    EXPECT_TRUE(result.isValid());
  }
}

// With an identity camera, camera and world axes coincide. The turn about x takes up from (0, 0,
// 1) to (0, -0.5, 0.866), and the correction has to bring it back.
TEST(AlignUpVectorActionTest, ThirtyDegreeTiltIsRemoved) {
  const Vector3 up(0.0, 0.0, 1.0);
  const SimilarityTransform tilted(rigid(Vector3(30.0 * kPi / 180.0, 0.0, 0.0), Vector3(0.0, 0.0, 500.0)), 1.0);
  const SimilarityTransform result = AlignUpVectorAction::rotateToAlignUpVector(
      tilted, EuclideanTransform::identity(), symmetry(Vector3(0.0, 0.0, 0.0), up, up));
  expectNear(result.getRotationMatrix() * up, up, 1e-12, "up after correction");
  EXPECT_TRUE(result.isValid());
}

// A general camera-from-world, an off-centre symmetry point and a pose whose
// up axis is tilted by about 25 degrees in the world.
struct GeneralScene {
  // Members are initialised in the order of declaration, so constraint has to stay below centre,
  // upModel and upWorld, which it reads.
  Vector3 centre{10.0, -20.0, 5.0};
  Vector3 upModel = Vector3(0.2, 0.1, 1.0).normalized();
  Vector3 upWorld = Vector3(0.0, -1.0, 0.0);
  EuclideanTransform cameraFromWorld = rigid(Vector3(-1.2, 0.4, 0.3), Vector3(30.0, -40.0, 800.0));
  OneDRotationConstraint constraint = symmetry(centre, upModel, upWorld);

  // Camera-from-model with the model standing upright, then tilted about an
  // axis across the up axis.
  SimilarityTransform tiltedPose(double scale, bool valid = true) const {
    // The tilt is applied first, in model coordinates. Its axis is perpendicular to upModel, so
    // the full 0.44 rad shows up as the angle between the model's up axis and upWorld; an axis
    // with a part along upModel would tilt it by less.
    const Matrix3 worldFromModel = uprightRotation() * rotationMatrixFromRotationVector(
                                                           upModel.cross(Vector3(1.0, 0.0, 0.0)).normalized() * 0.44);
    EuclideanTransform euclidean = cameraFromWorld * EuclideanTransform(Vector3(5.0, 7.0, -3.0),
                                                                        rotationMatrixToQuaternion(worldFromModel), true);
    // The flag is set after the product, so it is the caller's value whatever the product made of
    // its inputs' flags.
    euclidean.setValid(valid);
    return SimilarityTransform(euclidean, scale);
  }

 private:
  using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
  // A rotation taking upModel onto upWorld.
  Matrix3 uprightRotation() const {
    // The cross product gives a usable axis only while the two vectors are not parallel. Here
    // their dot product is about -0.098, an angle of roughly 96 degrees. Both must have unit
    // length for the arc cosine to give that angle.
    const Vector3 axis = upModel.cross(upWorld);
    return rotationMatrixFromRotationVector(axis.normalized() * std::acos(upModel.dot(upWorld)));
  }
};

TEST(AlignUpVectorActionTest, CorrectionTurnsAboutTheSymmetryCentreAndKeepsTheScale) {
  const GeneralScene scene;
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    // The valid flag goes with the scale: the pose is valid at scale 1 and invalid at scale 2. One
    // loop thus shows that either flag value is carried through and that an invalid pose is
    // corrected too.
    const SimilarityTransform pose = scene.tiltedPose(scale, scale == 1.0);
    // This guards the test itself: the 0.44 rad tilt must really be there, or an action that does
    // nothing would pass the checks below.
    ASSERT_GT(std::acos(upInWorld(pose, scene.cameraFromWorld, scene.upModel).dot(scene.upWorld)), 0.3);

    const SimilarityTransform result =
        AlignUpVectorAction::rotateToAlignUpVector(pose, scene.cameraFromWorld, scene.constraint);
    expectNear(upInWorld(result, scene.cameraFromWorld, scene.upModel), scene.upWorld, 1e-9, "world up");
    // The centre keeps its camera position: s (R p + t) before and after.
    expectNear(result * scene.centre, pose * scene.centre, 1e-9, "centre");
    EXPECT_EQ(result.getScale(), scale);
    EXPECT_EQ(result.isValid(), pose.isValid());
    // The similarity's translation includes the scale while its Euclidean part's does not, so the
    // two must still differ by exactly that factor after the correction.
    expectNear(result.getTranslation(), result.getEuclideanTransform().getTranslation() * scale, 1e-9,
               "scaled translation");
    // Applying it again finds nothing left to correct.
    const SimilarityTransform again =
        AlignUpVectorAction::rotateToAlignUpVector(result, scene.cameraFromWorld, scene.constraint);
    expectNear(again.getTranslation(), result.getTranslation(), 1e-9, "second pass translation");
    expectNear(again.getRotationMatrix().row(2), result.getRotationMatrix().row(2), 1e-12, "second pass rotation");
  }
}

// When the axis points exactly the other way, the cross product with up is zero and names no axis
// to turn about. The expected result is the unchanged pose, not a half turn about an arbitrary
// axis.
TEST(AlignUpVectorActionTest, OppositeUpAxisIsLeftAsItIs) {
  const Vector3 up(0.0, 0.0, 1.0);
  // A half turn about x with exact matrix entries: w is exactly -up.
  const SimilarityTransform upsideDown(EuclideanTransform(Vector3(1.0, 2.0, 300.0), {0.0, 1.0, 0.0, 0.0}, true), 1.0);
  const SimilarityTransform result = AlignUpVectorAction::rotateToAlignUpVector(
      upsideDown, EuclideanTransform::identity(), symmetry(Vector3(3.0, 0.0, 0.0), up, up));
  expectNear(result.getTranslation(), upsideDown.getTranslation(), 1e-9, "translation");
  expectNear(result.getRotationMatrix() * up, Vector3(0.0, 0.0, -1.0), 1e-12, "no half turn");
}

// For some unit vectors the dot product with themselves rounds above 1; the
// aligned pose must then stay finite and unchanged rather than turn NaN.
TEST(AlignUpVectorActionTest, AlignedUpAxisWithRoundingAboveOneStaysUnchanged) {
  Vector3 up;
  bool found = false;
  for (int i = 1; i < 1000 && !found; ++i) {
    // The three components grow at different rates, so each step gives another direction and
    // another rounding. The loop stops at the first hit and leaves that vector in up.
    up = Vector3(0.1 * i, 1.0 + 0.37 * i, 0.5 * i * i).normalized();
    found = up.dot(up) > 1.0;
  }
  ASSERT_TRUE(found) << "a unit vector whose squared norm rounds above 1";
  // With an identity rotation the turned up axis is up itself, so the product of the two up
  // vectors is the value above 1 found by the search.
  const SimilarityTransform pose(EuclideanTransform(Vector3(1.0, 2.0, 3.0), {1.0, 0.0, 0.0, 0.0}, true), 1.0);
  const SimilarityTransform result = AlignUpVectorAction::rotateToAlignUpVector(
      pose, EuclideanTransform::identity(), symmetry(Vector3(0.0, 0.0, 0.0), up, up));
  expectNear(result.getTranslation(), pose.getTranslation(), 1e-12, "translation");
  const auto q = result.getRotation();
  // A quaternion and its negative are the same rotation, so w may be 1 or -1 for a pose that is
  // not turned.
  EXPECT_NEAR(std::fabs(q.w), 1.0, 1e-12);
}

// Poses turned almost upside down: the product of the up vectors can round
// below -1, where an unclamped arc cosine would give no correction at all.
TEST(AlignUpVectorActionTest, NearlyUpsideDownPosesAreTurnedUpright) {
  int rounded = 0;
  for (int i = 0; i < 200; ++i) {
    const Vector3 up = Vector3(0.3 + 0.01 * i, -0.7 + 0.013 * i, 1.0).normalized();
    const Vector3 across = up.cross(Vector3(0.2, 1.0, 0.1 * i)).normalized();
    // The turn stops 1e-9 rad short of a half turn. Its cosine differs from -1 by about 5e-19, far
    // less than a double can resolve there, so rounding alone decides on which side of -1 the
    // product lands.
    const SimilarityTransform pose(rigid(across * (kPi - 1e-9), Vector3(0.0, 0.0, 400.0)), 1.0);
    // Summing the rows weighted by up multiplies the transposed rotation by up. Its product with
    // up equals that of the turned axis with up, apart from rounding.
    const Vector3 w = pose.getRotationMatrix().row(0) * up[0] + pose.getRotationMatrix().row(1) * up[1] +
                      pose.getRotationMatrix().row(2) * up[2];
    if (w.dot(up) < -1.0) ++rounded;
    const SimilarityTransform result = AlignUpVectorAction::rotateToAlignUpVector(
        pose, EuclideanTransform::identity(), symmetry(Vector3(0.0, 0.0, 0.0), up, up));
    // The cross product of the two axes is only about 1e-9 long, so rounding leaves its direction
    // about seven good digits. The tolerance is accordingly wider than in the other tests.
    expectNear(result.getRotationMatrix() * up, up, 1e-6, "up after correction " + std::to_string(i));
  }
  // Without at least one such product the loop would pass without having reached the case it is
  // for.
  EXPECT_GT(rounded, 0) << "some products round below -1";
}

TEST(AlignUpVectorActionTest, UpVectorsNotOfUnitLengthAreLoggedOnEveryCall) {
  const Vector3 up(0.0, 0.0, 2.0);
  // Both up vectors have length 2, so after the 0.3 rad tilt their product is 4 cos 0.3, about
  // 3.8, well outside the range of an arc cosine.
  const SimilarityTransform tilted(rigid(Vector3(0.3, 0.0, 0.0), Vector3(0.0, 0.0, 100.0)), 1.0);
  Testing::LogCapture log;
  for (int call = 0; call < 2; ++call) {
    const SimilarityTransform result = AlignUpVectorAction::rotateToAlignUpVector(
        tilted, EuclideanTransform::identity(), symmetry(Vector3(0.0, 0.0, 0.0), up, up));
    EXPECT_TRUE(std::isfinite(result.getTranslation()[2]));
  }
  const std::vector<std::string> lines = log.take();
  // Two calls with two messages each, the world vector's before the model vector's. A message
  // logged only once per run would give two lines.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("AlignUpVectorAction::rotateToAlignUpVector: up_World is not normalized\n"),
            std::string::npos);
  EXPECT_NE(lines[1].find("AlignUpVectorAction::rotateToAlignUpVector: up_Model is not normalized\n"),
            std::string::npos);
}

}  // namespace
}  // namespace KRV
