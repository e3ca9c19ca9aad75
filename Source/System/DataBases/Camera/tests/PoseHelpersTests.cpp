/*
 * Checks helpers that smooth, compare and thin out poses. A smoother is fed targets and absolute
 * times and its output compared with worked values; symmetry objects supply the lists of
 * equivalent transforms that the selection of distinct poses depends on. The selection is tested
 * on small cases first and then against a slow pairwise version written out in the test.
 * Quaternions are given as w, x, y, z, and q and -q must count as the same rotation throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "DataBases/Camera/KRVPoseHelpers.h"
#include "Math/KRVRotationFunctions.h"

using KRV::EuclideanTransform;
using KRV::SimilarityTransform;
using Vector3 = OXM::Math::VectorF<double, 3>;
using Quaternion = OXM::Math::QuaternionT<double>;

namespace {

// Dividing by 360 instead of 180 gives the half angle in radians that a quaternion needs: 90
// degrees gives w = z = 0.7071.
Quaternion aboutZ(double degrees) {
  const double half = degrees * 3.141592653589793 / 360.0;
  return Quaternion(std::cos(half), 0, 0, std::sin(half));
}

}  // namespace

TEST(PoseSmoother, FollowsTheTargetCriticallyDamped) {
  KRV::PoseSmoother smoother;
  // Without a target there is nothing to follow, so the result is empty. The first update after a
  // target is set lands on it directly.
  EXPECT_FALSE(smoother.update(1.0, 1.0).has_value());
  smoother.setTarget(SimilarityTransform(Quaternion(), Vector3(0, 0, 0), 1.0, true));
  EXPECT_EQ(smoother.update(1.0, 5.0)->getTranslation(), Vector3(0, 0, 0));
  smoother.setTarget(SimilarityTransform(Quaternion(), Vector3(1, 0, 0), 1.0, true));
  // The first argument is the smoothing time T, the second an absolute time, so dt = 5.1 - 5.0 =
  // 0.1. With x = 2 * dt / T = 0.2 and decay 1 / (1 + x + 0.48x² + 0.235x³) = 0.818947, the
  // position is 1 - 1.2 * 0.818947 = 0.01726 and the velocity 0.4 * 0.818947 = 0.32758. The exact
  // exp(-0.2) would give 0.01752 and miss the tolerance.
  const auto out = smoother.update(1.0, 5.1);
  EXPECT_NEAR(out->getTranslation()[0], 0.017263, 1e-6);
  EXPECT_NEAR(smoother.getTranslationVelocity()[0], 0.327579, 1e-6);
  // A tiny smoothing time jumps to the target.
  EXPECT_EQ(smoother.update(0.0001, 5.2)->getTranslation(), Vector3(1, 0, 0));
  // dt ≥ 2T snaps the rotation.
  smoother.setTarget(SimilarityTransform(aboutZ(90), Vector3(1, 0, 0), 1.0, true));
  // Here dt is 0.1 and 2T is 0.08, so the rotation arrives in one step.
  EXPECT_EQ(smoother.update(0.04, 5.3)->getRotation(), aboutZ(90));
}

TEST(PoseSmoother, OppositeQuaternionsTakeTheShortArc) {
  KRV::PoseSmoother smoother;
  smoother.setTarget(SimilarityTransform(aboutZ(10), Vector3(), 1.0, true));
  smoother.update(1.0, 1.0);
  const Quaternion q = aboutZ(20);
  // The negated quaternion is the same 20 degree rotation. Blending towards it without first
  // matching signs would swing the long way round.
  smoother.setTarget(SimilarityTransform(Quaternion(-q.w, -q.x, -q.y, -q.z), Vector3(), 1.0, true));
  const Quaternion r = smoother.update(1.0, 1.5)->getRotation();
  // Quarter of the way (u = 0.25) from 10° to 20°: 12.5° about z, up to sign.
  const double angle = 2.0 * std::acos(std::fabs(r.w)) * 180.0 / 3.141592653589793;
  EXPECT_NEAR(angle, 12.5, 1e-9);
}

TEST(RotationalSymmetry, InvariantsAndErrors) {
  const KRV::RotationalSymmetry symmetry(Vector3(0, 0, 2), Vector3(1, 0, 0), 4);
  EXPECT_EQ(symmetry.getAxis(), Vector3(0, 0, 1));
  const auto invariants = symmetry.getInvariants();
  ASSERT_EQ(invariants.size(), 4u);
  EXPECT_EQ(invariants[0], EuclideanTransform::identity());
  // The origin lies at (-1, 0) from the axis point (1, 0, 0). A quarter turn takes it to (0, -1)
  // from there, hence (1, -1), and a half turn to (2, 0).
  const Vector3 one = invariants[1] * Vector3(0, 0, 0);
  const Vector3 two = invariants[2] * Vector3(0, 0, 0);
  EXPECT_NEAR(one[0], 1.0, 1e-12);
  EXPECT_NEAR(one[1], -1.0, 1e-12);
  EXPECT_NEAR(two[0], 2.0, 1e-12);
  EXPECT_NEAR(two[1], 0.0, 1e-12);
  EXPECT_EQ(KRV::RotationalSymmetry(Vector3(1, 0, 0), Vector3(), 1).getInvariants().size(), 1u);
  try {
    // Both arguments are bad here, the short axis and the count of 0. The expected message fixes
    // that the axis is checked first.
    KRV::RotationalSymmetry(Vector3(0, 0, 1e-7), Vector3(), 0);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "axis too small");
  }
  EXPECT_THROW(KRV::RotationalSymmetry(Vector3(0, 0, 1), Vector3(), 0), std::invalid_argument);
}

TEST(PoseComparison, ToleranceAnglesUseTheShortenedDivisor) {
  const SimilarityTransform a(Quaternion(), Vector3(), 1.0, true);
  const SimilarityTransform half(aboutZ(180), Vector3(), 1.0, true);
  const SimilarityTransform quarter(aboutZ(90), Vector3(), 1.0, true);
  // Equal poses must pass even with both tolerances at 0, so the limits are inclusive.
  EXPECT_TRUE(KRV::posesWithinTolerance(a, a, 1.0f, 0.0, 0.0));
  EXPECT_TRUE(KRV::posesWithinTolerance(a, SimilarityTransform(Quaternion(-1, 0, 0, 0), Vector3(), 1.0, true), 1.0f,
                                        0.0, 0.0));
  // Angles are converted to degrees with 3.1415926535, slightly below pi, so they come out
  // slightly large. A half turn measures about 180.000000005 and misses a limit of 180; a quarter
  // turn measures about 90.00000000257, which the next pair of limits brackets.
  EXPECT_FALSE(KRV::posesWithinTolerance(a, half, 1.0f, 1.0, 180.0));
  EXPECT_TRUE(KRV::posesWithinTolerance(a, half, 1.0f, 1.0, 180.0001));
  EXPECT_FALSE(KRV::posesWithinTolerance(a, quarter, 1.0f, 1.0, 90.00000000257));
  EXPECT_TRUE(KRV::posesWithinTolerance(a, quarter, 1.0f, 1.0, 90.00000000258));
  const SimilarityTransform far(Quaternion(), Vector3(100, 0, 0), 1.0, true);
  // A third argument of 0 takes the distance out of the decision, so 100 units pass a tolerance of
  // 0. With 1 the same 100 units exceed 99.
  EXPECT_TRUE(KRV::posesWithinTolerance(a, far, 0.0f, 0.0, 1.0));
  EXPECT_FALSE(KRV::posesWithinTolerance(a, far, 1.0f, 99.0, 1.0));
}

TEST(PoseComparison, ViewMetricAndNearPoses) {
  const EuclideanTransform reference = EuclideanTransform::identity();
  const auto metric = KRV::makePoseDistanceMetric(reference, 10.0, 2.0, 500.0, 0.1);
  // The weight at the first entry is (1 / 2.0)². The one at (6, 6) comes from 500 * 0.1 = 50,
  // giving 1 / 50².
  EXPECT_DOUBLE_EQ(metric(0, 0), 0.25);
  EXPECT_DOUBLE_EQ(metric(6, 6), 1.0 / 2500.0);
  // Same axis, camera 1 unit away: (1/2)².
  const EuclideanTransform stored(Vector3(-1, 0, 0), {}, true);
  EXPECT_NEAR(KRV::poseDistance(stored, Vector3(0, 0, 0), metric, 500.0, 500.0), 0.25, 1e-12);
  // Opposite viewing axis contributes nothing across the reference axis.
  const EuclideanTransform flipped(Vector3(), Quaternion(0, 1, 0, 0), true);
  EXPECT_NEAR(KRV::poseDistance(flipped, Vector3(0, 0, 0), metric, 0.0, 0.0), 0.0, 1e-12);
  // Zero tolerances must produce zero weights and not a division by zero, so even a far point has
  // distance 0.
  const auto zero = KRV::makePoseDistanceMetric(reference, 0.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(KRV::poseDistance(stored, Vector3(50, 0, 0), zero, 0.0, 0.0), 0.0);

  EXPECT_FALSE(KRV::isPoseNearAny(reference, {}, 10.0, 1.0));
  const std::vector<EuclideanTransform> list{EuclideanTransform(Vector3(5, 0, 0), {}, true),
                                             EuclideanTransform(Vector3(0.5, 0, 0), {}, true)};
  EXPECT_TRUE(KRV::isPoseNearAny(reference, list, 10.0, 1.0));
  const EuclideanTransform distant = KRV::makeDistantPose(1.0f);
  EXPECT_EQ(distant.getTranslation(), Vector3(1e9, 1e9, 1e9));
  EXPECT_TRUE(distant.isValid());
}

TEST(DistinctPoses, KeepsSupportedCandidatesUpToSymmetry) {
  const KRV::FloatBox box{0, 0, 0, 1, 1, 1};
  const std::vector<EuclideanTransform> identityOnly{EuclideanTransform::identity()};
  // The invariant list must hold at least the identity. An empty list is an error and does not
  // mean "no symmetry".
  EXPECT_THROW(KRV::symmetricPoseDistance(EuclideanTransform::identity(), EuclideanTransform::identity(),
                                          KRV::boundingBoxReferencePoints(box), {}),
               std::invalid_argument);
  const KRV::PoseCandidate a{EuclideanTransform(Vector3(0, 0, 5), {}, true), 1};
  const KRV::PoseCandidate far{EuclideanTransform(Vector3(3, 0, 5), {}, true), 2};
  EXPECT_EQ(KRV::selectDistinctPoses({a}, box, identityOnly).size(), 1u);
  // The unit box has a diagonal of about 1.732, and a tenth of it, 0.173, is the limit for two
  // poses to count as the same. The two copies of a merge, while far lies 3 units away and stays.
  const auto twoSame = KRV::selectDistinctPoses({a, a, far}, box, identityOnly);
  ASSERT_EQ(twoSame.size(), 2u);
  EXPECT_EQ(twoSame[0].userValue, 1u);  // support 2 ranks first

  // A candidate equal to a kept one combined with a symmetry is dropped.
  const KRV::RotationalSymmetry symmetry(Vector3(0, 0, 1), Vector3(0.5, 0.5, 0), 4);
  const auto invariants = symmetry.getInvariants();
  // The symmetry is multiplied on the right, so it acts in the object's own frame, about the
  // vertical line through the middle of the box.
  const KRV::PoseCandidate turned{a.pose * invariants[1], 3};
  EXPECT_NEAR(KRV::symmetricPoseDistance(turned.pose, a.pose, KRV::boundingBoxReferencePoints(box), invariants), 0.0,
              1e-6);
  EXPECT_EQ(KRV::selectDistinctPoses({a, turned}, box, invariants).size(), 1u);
  // A zero diagonal keeps everything.
  EXPECT_EQ(KRV::selectDistinctPoses({a, a}, KRV::FloatBox{}, identityOnly).size(), 2u);
}

TEST(DistinctPoses, SelectionEqualsThePlainPairwiseRule) {
  // The plain rule: support counted with symmetricPoseDistance over all
  // pairs, candidates ranked by support, kept unless near a kept one.
  const auto plain = [](const std::vector<KRV::PoseCandidate>& candidates, const KRV::FloatBox& box,
                        const std::vector<EuclideanTransform>& invariants) {
    const auto points = KRV::boundingBoxReferencePoints(box);
    const float dx = box.maxX - box.minX, dy = box.maxY - box.minY, dz = box.maxZ - box.minZ;
    // A tenth of the box diagonal. The box below measures 0.2 by 0.1 by 0.2, so the diagonal is
    // 0.3 and the threshold 0.03.
    const float threshold = std::sqrt(dx * dx + dy * dy + dz * dz) / 10.0f;
    std::vector<std::pair<KRV::PoseCandidate, int32_t>> ranked;
    for (const auto& i : candidates) {
      int32_t support = 0;
      // The inner loop also visits the candidate itself, so a lone pose has support 1.
      for (const auto& j : candidates)
        if (KRV::symmetricPoseDistance(i.pose, j.pose, points, invariants) < threshold) ++support;
      ranked.push_back({i, support});
    }
    // std::sort leaves the order of equal supports open. The element-by-element check below
    // therefore relies on selectDistinctPoses ranking ties the same way as this call.
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<KRV::PoseCandidate> kept;
    for (const auto& [candidate, support] : ranked) {
      bool near = false;
      for (const auto& k : kept) near = near || KRV::symmetricPoseDistance(candidate.pose, k.pose, points, invariants) < threshold;
      if (!near) kept.push_back(candidate);
    }
    return kept;
  };

  const KRV::FloatBox box{-0.1f, -0.05f, 0.0f, 0.1f, 0.05f, 0.2f};
  const KRV::RotationalSymmetry fourFold(Vector3(0, 0, 1), Vector3(0, 0, 0), 4);
  const std::vector<std::vector<EuclideanTransform>> symmetrySets{{EuclideanTransform::identity()},
                                                                  fourFold.getInvariants()};
  // A fixed seed makes the random sequence repeatable. The state wraps modulo 2^64, and its top 53
  // bits divided by 2^53 give a value from 0 up to but not including 1.
  uint64_t state = 12345;
  const auto uniform = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return double(state >> 11) / double(1ull << 53);
  };
  for (const auto& invariants : symmetrySets) {
    for (int count : {0, 1, 2, 7, 40}) {
      // Clusters of nearby poses and some far ones, so support counts tie.
      std::vector<KRV::PoseCandidate> candidates;
      for (int c = 0; c < count; ++c) {
        const int cluster = int(uniform() * 4.0);
        // Clusters lie 0.05 apart with jitter below 0.01, against a threshold of 0.03. Cluster 2,
        // for example, has x from 0.10 to 0.11 and turns of 180 to 185 degrees. Under the
        // four-fold symmetry the quarter turns cancel, but the offsets still separate the
        // clusters.
        const Vector3 t(0.05 * cluster + 0.01 * uniform(), 0.01 * uniform(), 0.5 + 0.01 * uniform());
        candidates.push_back({EuclideanTransform(t, aboutZ(90.0 * cluster + 5.0 * uniform()), true), uint64_t(c)});
      }
      const auto expected = plain(candidates, box, invariants);
      const auto got = KRV::selectDistinctPoses(candidates, box, invariants);
      // Must stop the test on a mismatch, because the loop below indexes both lists with one
      // counter.
      ASSERT_EQ(got.size(), expected.size()) << count;
      for (std::size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(got[k].userValue, expected[k].userValue);
        EXPECT_EQ(got[k].pose.getTranslation(), expected[k].pose.getTranslation());
      }
    }
  }
}
