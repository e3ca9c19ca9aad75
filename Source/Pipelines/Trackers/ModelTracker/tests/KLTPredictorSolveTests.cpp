// The prediction's pose solves on synthetic correspondences: the scale rule,
// the refusals and their texts, the one-axis rotation and the one-direction
// translation, the error test and the too-few-features answer.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "Base/KRVException.h"
#include "KLTPoseTestScenes.h"
#include "ModelTracker/KRVKLTPredictor.h"

using namespace KRV;
namespace Scene = KRV::Testing::KLTPose;
using Vector3 = OXM::Math::VectorF<double, 3>;

namespace {

// The solves in this file start from this pose. A truth given below as its own pose or built with
// moved() lies a few hundredths of a radian and a few hundredths of a length unit or less away
// from it.
const EuclideanTransform kStart = Scene::pose(0.35, -0.5, 0.2, 0.012, -0.018, 0.46);
// Takes points from the reference camera's frame into the second camera's. The same transform
// builds the second camera's view of the truth and is handed to the solver as its extrinsic, so
// both sides agree on the geometry.
const EuclideanTransform kSolveSecondCamera = Scene::pose(0.0, -0.25, 0.0, -0.12, 0.0, 0.02);

// A problem whose features are seen exactly at `truth` by the reference
// camera (and, with two cameras, by the second one too), starting at kStart.
KLTPoseProblem makeProblem(std::deque<KLTCorrespondency>& storage, const EuclideanTransform& truth, std::size_t count,
                           bool twoCameras = false, double noise = 0.0) {
  // No constraint is set here, so a test that solves with kind 1 or 6 must add one itself. One
  // storage can serve several problems because a deque does not move its elements when more are
  // appended.
  KLTPoseProblem problem;
  problem.intrinsics = {Scene::intrinsics()};
  problem.correspondences = {Scene::makeFeatures(storage, count, Scene::intrinsics(), truth, 11, noise)};
  problem.cameraExtrinsics = {EuclideanTransform::identity()};
  if (twoCameras) {
    problem.intrinsics.push_back(Scene::intrinsics());
    // The second camera sees the model through its extrinsic applied after the true pose. With the
    // plain truth here the two views would contradict each other and no single pose could fit
    // both.
    problem.correspondences.push_back(
        Scene::makeFeatures(storage, count, Scene::intrinsics(), kSolveSecondCamera * truth, 12, noise));
    problem.cameraExtrinsics.push_back(kSolveSecondCamera);
  }
  problem.pose = SimilarityTransform(kStart, 1.0);
  return problem;
}

// [Rot(angle * axis) | shift] applied after `pose`.
EuclideanTransform moved(const EuclideanTransform& pose, const Vector3& axis, double angle, const Vector3& shift) {
  // Multiplying from the left makes the turn and the shift act in the reference camera's frame,
  // not in the model's. The axis must have unit length for the angle to be the real turn in
  // radians.
  return EuclideanTransform(shift, rotationVectorToQuaternion(axis * angle), true) * pose;
}

// Turns a refusal into text that can be compared. A call that throws nothing yields "(no error)",
// so a missing refusal shows as a text mismatch; exceptions of another type pass through and fail
// the test.
std::string failureText(const std::function<void()>& call) {
  try {
    call();
  } catch (const InternalError& e) {
    return e.what();
  }
  return "(no error)";
}

const LMOptimizerSettings kRobust = LMOptimizerSettings::makeRobust();

}  // namespace

TEST(KLTPredictorSolve, RefusalsAndTheirTexts) {
  std::deque<KLTCorrespondency> storage;
  struct Case {
    const char* name;
    double scale;
    bool twoCameras;
    int32_t kind;
    bool withConstraint;
    std::string text;
  };
  const std::string scaling = "Optimization with scaling transforms and multiple cameras is not implemented, yet.";
  const std::string noConstraint = "Constraint mode is active but no constraint has been defined through an extrinsic.";
  // The scale 1.000002 is 2e-6 away from 1, just beyond the tolerance of 1e-6 that a later test
  // checks from the inside. The unknown kinds come with a constraint, so that the
  // missing-constraint refusal cannot be the one that answers.
  const Case cases[] = {
      {"scale 2 with two cameras", 2.0, true, 0, false, scaling},
      {"scale 1 + 2e-6 with two cameras", 1.000002, true, 0, false, scaling},
      {"kind 3", 1.0, false, 3, true, "Could not optimize with constraint type 3"},
      {"kind -1", 1.0, false, -1, true, "Could not optimize with constraint type -1"},
      {"kind 1 without constraint", 1.0, false, 1, false, noConstraint},
      {"kind 6 without constraint", 1.0, true, 6, false, noConstraint},
  };
  for (const Case& c : cases) {
    // Ten features per camera keep the problem above the minimum of six. Below it the solver
    // returns an invalid pose before it looks at the kind or the constraint, and no refusal would
    // be seen.
    KLTPoseProblem problem = makeProblem(storage, kStart, 10, c.twoCameras);
    problem.pose = SimilarityTransform(kStart, c.scale);
    if (c.withConstraint) problem.constraint = EuclideanTransform::identity();
    EXPECT_EQ(failureText([&] { KLTPredictor::optimizePose(-1.0f, problem, kRobust, c.kind); }), c.text) << c.name;
  }

  // A scaled pose with one camera away from the reference is refused too.
  KLTPoseProblem offset = makeProblem(storage, kStart, 10);
  // There is just one camera here, yet the text is the one about multiple cameras: a scaled pose
  // needs a single camera whose extrinsic is the identity.
  offset.cameraExtrinsics = {kSolveSecondCamera};
  offset.pose = SimilarityTransform(kStart, 2.0);
  EXPECT_EQ(failureText([&] { KLTPredictor::optimizePose(-1.0f, offset, kRobust, 0); }), scaling);
}

TEST(KLTPredictorSolve, FewerThanSixFeaturesGiveAnInvalidIdentityForAnyKind) {
  std::deque<KLTCorrespondency> storage;
  // Kind 3 is unknown and makes the two outcomes differ: with six features it throws, with five it
  // gives the invalid pose. The feature count is therefore tested before the kind.
  for (const int32_t kind : {0, 1, 6, 3}) {
    // Three features in each of two cameras can be solved; five cannot.
    KLTPoseProblem six = makeProblem(storage, kStart, 3, true);
    six.constraint = EuclideanTransform::identity();
    if (kind == 3) {
      EXPECT_THROW(KLTPredictor::optimizePose(-1.0f, six, kRobust, kind), InternalError);
    } else {
      EXPECT_TRUE(KLTPredictor::optimizePose(-1.0f, six, kRobust, kind).isValid()) << kind;
    }
    KLTPoseProblem five = six;
    // The count is the sum over the cameras: 3 + 3 = 6 is enough, and dropping one from the second
    // camera leaves 3 + 2 = 5.
    five.correspondences[1].pop_back();
    five.constraint.reset();  // not even the missing constraint is looked at
    const SimilarityTransform result = KLTPredictor::optimizePose(-1.0f, five, kRobust, kind);
    EXPECT_FALSE(result.isValid()) << kind;
    EXPECT_EQ(result.getTranslation(), Vector3(0.0, 0.0, 0.0)) << kind;
    EXPECT_EQ(result.getRotation().w, 1.0) << kind;
    EXPECT_EQ(result.getScale(), 1.0) << kind;
  }
}

TEST(KLTPredictorSolve, ScaledPosesWithOneReferenceCameraKeepTheirScale) {
  std::deque<KLTCorrespondency> storage;
  const EuclideanTransform truth = Scene::pose(0.37, -0.48, 0.19, 0.015, -0.02, 0.47);
  KLTPoseProblem problem = makeProblem(storage, truth, 30);
  problem.pose = SimilarityTransform(kStart, 2.0);
  const SimilarityTransform result = KLTPredictor::optimizePose(-1.0f, problem, kRobust, 0);
  ASSERT_TRUE(result.isValid());
  // The comparison is exact because the scale is carried through the solve and not estimated. Only
  // the rotation and translation move towards the truth.
  EXPECT_EQ(result.getScale(), 2.0);
  EXPECT_LT(Scene::translationError(result.getEuclideanTransform(), truth), 1e-6);

  // Within 1e-6 of 1 the scale is accepted with several cameras.
  KLTPoseProblem two = makeProblem(storage, truth, 20, true);
  // This scale is 5e-7 away from 1, inside the tolerance, and it must come back as given and not
  // rounded to 1.
  two.pose = SimilarityTransform(kStart, 1.0000005);
  const SimilarityTransform nearlyOne = KLTPredictor::optimizePose(-1.0f, two, kRobust, 0);
  ASSERT_TRUE(nearlyOne.isValid());
  EXPECT_EQ(nearlyOne.getScale(), 1.0000005);
  EXPECT_LT(Scene::translationError(nearlyOne.getEuclideanTransform(), truth), 1e-6);
}

TEST(KLTPredictorSolve, OneAxisRotationTurnsAboutTheConstraintAxis) {
  // With the identity frame the axis is the reference camera's optical axis,
  // and a motion of that kind is recovered exactly.
  std::deque<KLTCorrespondency> storage;
  // The turn is about z alone, but the shift has parts along all three axes. Recovering both to
  // 1e-6 shows that kind 6 restricts the rotation and leaves the translation free.
  const EuclideanTransform truth = moved(kStart, Vector3(0, 0, 1), 0.07, Vector3(0.006, -0.004, 0.01));
  KLTPoseProblem problem = makeProblem(storage, truth, 30, true);
  problem.constraint = EuclideanTransform::identity();
  const SimilarityTransform result = KLTPredictor::optimizePose(-1.0f, problem, kRobust, 6);
  ASSERT_TRUE(result.isValid());
  EXPECT_LT(Scene::translationError(result.getEuclideanTransform(), truth), 1e-6);
  EXPECT_LT(Scene::rotationError(result.getEuclideanTransform(), truth), 1e-6);

  // A motion with a turn about another axis is followed only about the
  // constraint axis (the third column of the frame's rotation): the result
  // is the start pose turned about that axis.
  struct Case {
    const char* name;
    EuclideanTransform constraint;
    Vector3 axis;
  };
  // For the second frame, a quarter turn about x has the third column (0, -sin 90°, cos 90°) = (0,
  // -1, 0), which is the axis expected. The frame's translation plays no part in the check.
  const Case cases[] = {
      {"identity frame", EuclideanTransform::identity(), Vector3(0, 0, 1)},
      {"frame turned 90 degrees about x", Scene::pose(1.5707963267948966, 0, 0, 0.1, 0.2, 0.3), Vector3(0, -1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second turn uses the axis with its components shifted round by one, which is
    // perpendicular to the first: (0, 0, 1) gives (0, 1, 0), and (0, -1, 0) gives (-1, 0, 0). The
    // solver must not follow this 0.03 rad part.
    const EuclideanTransform tilted = moved(moved(kStart, c.axis, 0.05, Vector3(0.004, 0.003, -0.006)),
                                            Vector3(c.axis[1], c.axis[2], c.axis[0]), 0.03, Vector3(0, 0, 0));
    KLTPoseProblem other = makeProblem(storage, tilted, 30, true);
    other.constraint = c.constraint;
    const SimilarityTransform constrained = KLTPredictor::optimizePose(-1.0f, other, kRobust, 6);
    ASSERT_TRUE(constrained.isValid());
    // Undoing the start pose on the right leaves the motion in the reference camera's frame, the
    // frame in which the constraint axis is given.
    const EuclideanTransform step = constrained.getEuclideanTransform() * kStart.inverse();
    const auto& q = step.getRotation();
    const Vector3 v(q.x, q.y, q.z);
    // The vector part of a unit quaternion points along the rotation axis and has the length
    // sin(angle / 2), about 0.025 for a turn of 0.05 rad. The check after it keeps the division
    // away from a vanishing turn, which has no axis.
    const double sine = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    ASSERT_GT(sine, 1e-3);
    const double along = (v[0] * c.axis[0] + v[1] * c.axis[1] + v[2] * c.axis[2]) / sine;
    // The absolute value is needed because a quaternion and its negative describe the same
    // rotation, so the vector part may point either way along the axis.
    EXPECT_NEAR(std::fabs(along), 1.0, 1e-9);
  }
}

TEST(KLTPredictorSolve, OneDirectionMovesOnlyAlongTheConstraintTranslation) {
  std::deque<KLTCorrespondency> storage;
  const Vector3 direction(0.2, -0.1, 0.5);
  // The true pose lies on the line: the solve finds it exactly.
  const EuclideanTransform onLine(kStart.getTranslation() + direction * 0.04, kStart.getRotation(), true);
  KLTPoseProblem problem = makeProblem(storage, onLine, 25);
  // The constraint's rotation is deliberately not the identity: kind 1 takes only the translation
  // as its direction. That direction need not have unit length; here it is about 0.548 long, and
  // the true shift is 0.04 times it, (0.008, -0.004, 0.02).
  problem.constraint = EuclideanTransform(direction, rotationVectorToQuaternion(Vector3(0.3, 0.2, 0.1)), true);
  SimilarityTransform result = KLTPredictor::optimizePose(-1.0f, problem, kRobust, 1);
  ASSERT_TRUE(result.isValid());
  EXPECT_LT(Scene::translationError(result.getEuclideanTransform(), onLine), 1e-7);
  EXPECT_LT(Scene::rotationError(result.getEuclideanTransform(), kStart), 1e-12);

  // Off the line the translation still changes only along the direction.
  const EuclideanTransform offLine = moved(onLine, Vector3(0, 1, 0), 0.02, Vector3(0.004, 0.003, 0.0));
  KLTPoseProblem off = makeProblem(storage, offLine, 25);
  off.constraint = problem.constraint;
  result = KLTPredictor::optimizePose(-1.0f, off, kRobust, 1);
  ASSERT_TRUE(result.isValid());
  const Vector3 change = result.getTranslation() - kStart.getTranslation();
  const double length = std::sqrt(change[0] * change[0] + change[1] * change[1] + change[2] * change[2]);
  const double directionLength = std::sqrt(0.2 * 0.2 + 0.1 * 0.1 + 0.5 * 0.5);
  // A result that stayed at the start would have no direction to compare, so a real movement is
  // required before dividing by its length.
  ASSERT_GT(length, 1e-4);
  const double cosine =
      (change[0] * direction[0] + change[1] * direction[1] + change[2] * direction[2]) / (length * directionLength);
  EXPECT_NEAR(std::fabs(cosine), 1.0, 1e-9);

  // A zero direction leaves the pose where it was.
  KLTPoseProblem still = makeProblem(storage, onLine, 25);
  still.constraint = EuclideanTransform(Vector3(0, 0, 0), kStart.getRotation(), true);
  result = KLTPredictor::optimizePose(-1.0f, still, kRobust, 1);
  // Exact equality holds for the translation, since any step along a zero vector adds nothing. The
  // rotation is compared with a tiny tolerance instead.
  EXPECT_EQ(result.getTranslation(), kStart.getTranslation());
  EXPECT_LT(Scene::rotationError(result.getEuclideanTransform(), kStart), 1e-12);
}

TEST(KLTPredictorSolve, MaximumErrorDecidesTheValidity) {
  std::deque<KLTCorrespondency> storage;
  const EuclideanTransform truth = Scene::pose(0.36, -0.49, 0.21, 0.014, -0.017, 0.465);
  // Noise of 0.5 on the features leaves a remaining error at the best pose. With exact features
  // the tiny limit of 1e-6 could be met, and it would no longer separate valid from invalid.
  KLTPoseProblem problem = makeProblem(storage, truth, 40, false, 0.5);
  problem.constraint = EuclideanTransform::identity();
  struct Case {
    float maxError;
    bool valid;
  };
  for (const int32_t kind : {0, 6}) {
    // A negative maximum turns the error test off, while zero is a real limit that the noisy
    // features exceed.
    for (const Case& c : {Case{-1.0f, true}, Case{0.0f, false}, Case{1e-6f, false}, Case{100.0f, true}}) {
      EXPECT_EQ(KLTPredictor::optimizePose(c.maxError, problem, kRobust, kind).isValid(), c.valid)
          << "kind " << kind << ", maximum " << c.maxError;
    }
  }
}

TEST(KLTPredictorSolve, ConstrainedPoolSizes) {
  std::deque<KLTCorrespondency> storage;
  const KLTPoseProblem problem = makeProblem(storage, kStart, 9, true);
  // Nine features in each of two cameras give the 18 in the last term. The sums are 48 + 66 + 90 =
  // 204 for kind 1 and 48 + 96 + 90 = 234 for kind 6, so only the per-camera part depends on the
  // kind.
  EXPECT_EQ(KLTPredictor::constrainedMemorySize(problem, 1), 48u + 2u * 33u + 5u * 18u);
  EXPECT_EQ(KLTPredictor::constrainedMemorySize(problem, 6), 48u + 2u * 48u + 5u * 18u);
}
