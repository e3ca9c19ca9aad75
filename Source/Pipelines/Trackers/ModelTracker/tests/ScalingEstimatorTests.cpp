// World-from-model estimation from pairs of tracker and SLAM camera poses,
// with its rule for which views are kept.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Math/KRVRotationFunctions.h"
#include "ModelTracker/KRVScalingEstimator.h"

namespace KRV {
namespace {

using Vector3 = OXM::Math::Vector3d;
using Frame = ScalingEstimator::ScalingFrame;
constexpr double kPi = 3.14159265358979323846;
// Factor from degrees to radians, so 25.0 * kDegree can go straight into std::sin and std::cos.
constexpr double kDegree = kPi / 180.0;

// The camera-from-model pose of a camera at `position` (model coordinates)
// looking along `direction`.
EuclideanTransform lookingFrom(const Vector3& position, const Vector3& direction) {
  // The rows of the rotation are the camera's axes written in model coordinates, which makes it
  // map model vectors into the camera frame. A direction of (0, 0, 1) gives x = (1, 0, 0), y = (0,
  // 1, 0) and thus the identity rotation.
  const Vector3 z = direction.normalized();
  // The helper must not be parallel to the viewing direction, or the cross product below vanishes
  // and cannot be normalised. Directions close to the y axis therefore switch to the x axis as
  // helper.
  const Vector3 helper = std::fabs(z[1]) < 0.9 ? Vector3(0.0, 1.0, 0.0) : Vector3(1.0, 0.0, 0.0);
  const Vector3 x = helper.cross(z).normalized();
  // z cross x, in this order, keeps the axes right-handed; the reverse order would give a
  // reflection, which no quaternion can hold.
  const Vector3 y = z.cross(x);
  OXM::Math::MatrixF<double, 3, 3> rotation;
  for (std::size_t c = 0; c < 3; ++c) {
    rotation(0, c) = x[c];
    rotation(1, c) = y[c];
    rotation(2, c) = z[c];
  }
  EuclideanTransform pose(Vector3(0.0, 0.0, 0.0), rotationMatrixToQuaternion(rotation), true);
  // The camera position is the translation of the inverse pose, so it goes in after the rotation
  // is known. With the identity rotation a camera at (0, 0, -400) sees the model origin at z =
  // 400.
  pose.setInverseTranslation(position);
  return pose;
}

// A frame of a world in which the model sits at `worldFromModel`: the SLAM
// pose is the tracker's pose composed with the inverse of that similarity.
Frame frameOf(const EuclideanTransform& cameraFromModel, const SimilarityTransform& worldFromModel) {
  // The scale of the first factor cancels that of the inverse, for example 0.001 * 1000 = 1. The
  // product is thus rigid, and its rotation and translation alone make up the SLAM pose.
  const SimilarityTransform cameraFromWorld =
      SimilarityTransform(cameraFromModel, worldFromModel.getScale()) * worldFromModel.inverse();
  return {cameraFromModel, EuclideanTransform(cameraFromWorld.getTranslation(), cameraFromWorld.getRotation(), true)};
}

// Direction from a camera position to the model origin. It is not of unit length, which
// lookingFrom corrects; the origin itself has no such direction.
Vector3 towardsOrigin(const Vector3& position) { return -position; }

// A single pair of poses cannot separate scale from translation, so the estimate stays at scale 1
// although the true scale is 0.001.
TEST(ScalingEstimatorTest, OneFrameGivesTheRigidEstimateWithScaleOne) {
  const SimilarityTransform truth(rotationVectorToQuaternion(Vector3(0.1, 0.7, -0.2)), Vector3(0.3, -0.1, 1.2), 0.001,
                                  true);
  ScalingEstimator estimator(10);
  // Without a stored frame there is nothing to estimate from, and the result is empty.
  EXPECT_FALSE(estimator.estimate());
  const Vector3 position(0.0, -100.0, -400.0);
  const Frame frame = frameOf(lookingFrom(position, towardsOrigin(position)), truth);
  const auto estimate = estimator.addFrame(1.0f, frame);
  ASSERT_TRUE(estimate);
  EXPECT_TRUE(estimate->isValid());
  EXPECT_EQ(estimate->getScale(), 1.0);
  // The two poses agree at scale 1: rotation R2ᵀ·R1, translation R2ᵀ·(t1 − t2).
  const auto R2 = frame.cameraFromWorld.getRotationMatrix();
  // Setting R1·x + t1 equal to R2·w + t2 and solving for the world point w gives this translation.
  const Vector3 expected = OXM::Math::transposeTimes(
      R2, frame.cameraFromModel.getTranslation() - frame.cameraFromWorld.getTranslation());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(estimate->getTranslation()[i], expected[i], 1e-9);
  // The rotation does not depend on the scale, so it can be compared with the truth even here,
  // unlike the translation.
  const auto R = estimate->getRotationMatrix();
  const auto expectedR = truth.getRotationMatrix();
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(R[i], expectedR[i], 1e-9);
}

TEST(ScalingEstimatorTest, DistinctViewsRecoverScaleRotationAndTranslation) {
  // Model in millimetres, SLAM world in metres.
  const SimilarityTransform truth(rotationVectorToQuaternion(Vector3(0.2, -0.4, 0.9)), Vector3(1.5, 0.2, -0.7), 0.001,
                                  true);
  ScalingEstimator estimator(10);
  std::optional<SimilarityTransform> estimate;
  // The closest two of these positions are about 143 mm apart, far beyond the 30 mm that the
  // position term is measured against, so no view is taken for a repeat.
  const Vector3 positions[] = {{0.0, -100.0, -400.0}, {150.0, -80.0, -380.0}, {-120.0, -160.0, -350.0},
                               {60.0, 90.0, -420.0}};
  for (const Vector3& position : positions) {
    estimate = estimator.addFrame(1.0f, frameOf(lookingFrom(position, towardsOrigin(position)), truth));
    ASSERT_TRUE(estimate) << "every view is distinct";
  }
  EXPECT_EQ(estimator.getFrames().size(), 4u);
  // The tolerance is a millionth of the expected scale of 0.001.
  EXPECT_NEAR(estimate->getScale(), 0.001, 1e-9);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(estimate->getTranslation()[i], truth.getTranslation()[i], 1e-7);
  const auto R = estimate->getRotationMatrix();
  const auto expectedR = truth.getRotationMatrix();
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(R[i], expectedR[i], 1e-7);
}

// In terms of the distance function tested below, the refused views come to at most about 0.57 (15
// degrees) and the stored ones to at least about 1.53 (25 degrees). A change of the limit that
// leaves this gap flips one of the rows.
TEST(ScalingEstimatorTest, ViewsTooCloseToAStoredOneAreNotStored) {
  const SimilarityTransform truth = SimilarityTransform::identity();
  const Vector3 position(0.0, 0.0, -400.0);
  const Vector3 direction(0.0, 0.0, 1.0);
  // Turns the viewing direction away from +z within the x-z plane. The camera stays where it is,
  // so the position term remains zero.
  const auto turned = [&](double degrees) {
    return Vector3(std::sin(degrees * kDegree), 0.0, std::cos(degrees * kDegree));
  };
  struct Case {
    const char* name;
    float metric;
    EuclideanTransform second;
    bool stored;
  };
  // The opposite direction is refused because the direction term uses the sine of the angle, and
  // the sine of 180 degrees is zero.
  const Case cases[] = {
      {"10 mm aside", 1.0f, lookingFrom(position + Vector3(10.0, 0.0, 0.0), direction), false},
      {"40 mm aside", 1.0f, lookingFrom(position + Vector3(40.0, 0.0, 0.0), direction), true},
      {"15 degrees turned", 1.0f, lookingFrom(position, turned(15.0)), false},
      {"25 degrees turned", 1.0f, lookingFrom(position, turned(25.0)), true},
      {"opposite direction", 1.0f, lookingFrom(position, -direction), false},
      // A model in metres: 0.02 units are 20 mm, 0.04 are 40 mm.
      {"20 mm in metres", 1000.0f, lookingFrom(position * 0.001 + Vector3(0.02, 0.0, 0.0), direction), false},
      {"40 mm in metres", 1000.0f, lookingFrom(position * 0.001 + Vector3(0.04, 0.0, 0.0), direction), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScalingEstimator estimator(10);
    // The first view has to be in the same unit as the second: with metric 1000 the position of
    // -400 mm becomes -0.4.
    const Vector3 first = c.metric == 1.0f ? position : position * 0.001;
    ASSERT_TRUE(estimator.addFrame(c.metric, frameOf(lookingFrom(first, direction), truth)));
    // addFrame returns an estimate when it stores the view and nothing when it refuses it, so the
    // result doubles as the stored flag.
    EXPECT_EQ(bool(estimator.addFrame(c.metric, frameOf(c.second, truth))), c.stored);
    EXPECT_EQ(estimator.getFrames().size(), c.stored ? 2u : 1u);
  }
}

TEST(ScalingEstimatorTest, DistanceWeighsPositionAgainstThirtyMillimetresAndDirectionAgainstTwentyDegrees) {
  const Vector3 position(0.0, 0.0, -400.0);
  const Frame reference{lookingFrom(position, Vector3(0.0, 0.0, 1.0)), EuclideanTransform::identity()};
  const auto distance = ScalingEstimator::getDistanceFunction(reference, 1.0f);
  // Same direction, 40 mm aside: the direction term is zero and the position term is (40 / 30)²,
  // about 1.78.
  EXPECT_NEAR(distance({lookingFrom(position + Vector3(0.0, 40.0, 0.0), Vector3(0.0, 0.0, 1.0)), {}}),
              (40.0 / 30.0) * (40.0 / 30.0), 1e-9);
  // sin(200°) equals -sin(20°), and the sign disappears in the square: (0.4226 / -0.3420)² is
  // about 1.53.
  const double s = std::sin(25.0 * kDegree) / std::sin(200.0 * kDegree);
  EXPECT_NEAR(distance({lookingFrom(position, Vector3(std::sin(25.0 * kDegree), 0.0, std::cos(25.0 * kDegree))), {}}),
              s * s, 1e-9);
}

TEST(ScalingEstimatorTest, LeastRecentlyUsedViewIsDroppedAndARepeatProtectsItsView) {
  const SimilarityTransform truth = SimilarityTransform::identity();
  // Neighbouring views are 100 mm apart with equal direction, a distance of (100 / 30)², about 11,
  // so different indices count as different views.
  const auto viewAt = [&](int i) {
    const Vector3 position(100.0 * i, 0.0, -400.0);
    return frameOf(lookingFrom(position, Vector3(0.0, 0.0, 1.0)), truth);
  };
  ScalingEstimator estimator(3);
  // The list runs from newest to oldest and now holds x = 200, 100, 0, which fills the estimator.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(estimator.addFrame(1.0f, viewAt(i)));
  // A repeat of view 0 (the oldest) returns nothing and makes it the newest.
  EXPECT_FALSE(estimator.addFrame(1.0f, viewAt(0)));
  // The repeat has turned the order into 0, 200, 100. Storing 300 in front then pushes out 100 at
  // the end.
  ASSERT_TRUE(estimator.addFrame(1.0f, viewAt(3)));
  std::vector<double> kept;
  for (const Frame& frame : estimator.getFrames())
    kept.push_back(std::round(frame.cameraFromModel.getInverseTranslation()[0]));
  EXPECT_EQ(kept, (std::vector<double>{300.0, 0.0, 200.0})) << "view 1 was the least recently used";

  // A reset drops the views but keeps the capacity.
  estimator.reset();
  EXPECT_TRUE(estimator.getFrames().empty());
  EXPECT_EQ(estimator.getMaxFrames(), 3u);
  // The first view after the reset gives scale 1 again, which shows that no earlier pair still
  // takes part.
  const auto afterReset = estimator.addFrame(1.0f, viewAt(1));
  ASSERT_TRUE(afterReset);
  EXPECT_EQ(afterReset->getScale(), 1.0);
}

TEST(ScalingEstimatorTest, ClosestFrameIsTheEarliestAmongEqualDistances) {
  ScalingEstimator estimator(10);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(estimator.addFrame(
        1.0f, {lookingFrom(Vector3(100.0 * i, 0.0, -400.0), Vector3(0.0, 0.0, 1.0)), EuclideanTransform::identity()}));
  // Stored order: x = 200, 100, 0. Equal distances for 100 and 0: 100 is nearer the front.
  const auto found = estimator.findClosestFrame(
      5.0, [](const Frame& f) { return f.cameraFromModel.getInverseTranslation()[0] < 150.0 ? 0.5 : 3.0; });
  // The limit of 5.0 admits all three views, and two of them share the smallest distance of 0.5,
  // so the order in the list decides.
  ASSERT_TRUE(found);
  EXPECT_NEAR(found->cameraFromModel.getInverseTranslation()[0], 100.0, 1e-9);
  // The lookup also changes the list: the view it found moves to the front, turning 200, 100, 0
  // into 100, 200, 0. This is the order that decides which view is dropped next.
  std::vector<double> order;
  for (const Frame& frame : estimator.getFrames()) order.push_back(frame.cameraFromModel.getInverseTranslation()[0]);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_NEAR(order[0], 100.0, 1e-9);
  EXPECT_NEAR(order[1], 200.0, 1e-9);
  EXPECT_NEAR(order[2], 0.0, 1e-9);
  // A best distance of 0.5 lies above the limit of 0.1, so nothing is found.
  EXPECT_FALSE(estimator.findClosestFrame(0.1, [](const Frame&) { return 0.5; }));
}

}  // namespace
}  // namespace KRV
