#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "ModelTracker/KRVInitPoseCandidates.h"

using namespace KRV;

namespace {

ScoredPose candidate(int score, bool valid) {
  EuclideanTransform pose = EuclideanTransform::identity();
  pose.setValid(valid);
  pose.setTranslation({static_cast<double>(score), 0.0, 0.0});
  return {pose, 0, score};
}

TEST(InitPoseCandidates, BestValidResultWins) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double quality;
    bool valid;
    double bestQuality;
    bool bestValid;
    bool replaces;
  };
  const Case cases[] = {
      {"first valid result", 0.4, true, 0.0, false, true},
      {"valid low beats invalid high", 0.3, true, 0.9, false, true},
      {"invalid high never beats valid low", 0.9, false, 0.3, true, false},
      {"valid with quality 0 does not count", 0.0, true, 0.0, false, false},
      {"higher valid beats valid", 0.8, true, 0.7, true, true},
      {"tie keeps the earlier valid", 0.7, true, 0.7, true, false},
      {"lower valid keeps the earlier", 0.6, true, 0.7, true, false},
      {"invalid above 0 beats the initial best", 0.2, false, 0.0, false, true},
      {"higher invalid beats invalid", 0.5, false, 0.2, false, true},
      {"tie keeps the earlier invalid", 0.2, false, 0.2, false, false},
      {"NaN keeps the earlier", nan, true, 0.5, true, false},
      {"NaN valid does not beat invalid", nan, true, 0.5, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(replacesBestInitResult(c.quality, c.valid, c.bestQuality, c.bestValid), c.replaces) << c.name;
}

TEST(InitPoseCandidates, LimitGrowsByOneAndAHalfPerFrame) {
  const std::pair<std::size_t, std::size_t> cases[] = {{1, 5}, {2, 6}, {3, 8}, {4, 9}, {5, 11}};
  for (const auto& [frames, limit] : cases) EXPECT_EQ(maxTriedCandidates(frames), limit) << frames << " frames";
}

TEST(InitPoseCandidates, OnlyTheBestValidCandidatesWithinTheLimitAreTried) {
  // Twenty valid candidates, sorted by score, with invalid ones in between.
  std::vector<ScoredPose> sorted;
  for (int score = 100; score > 80; --score) {
    sorted.push_back(candidate(score, true));
    if (score % 2 == 0) sorted.push_back(candidate(score, false));
  }
  const std::vector<ScoredPose> oneFrame = takeTriedCandidates(sorted, 1);
  ASSERT_EQ(oneFrame.size(), 5u);
  for (std::size_t i = 0; i < oneFrame.size(); ++i) {
    EXPECT_TRUE(oneFrame[i].pose.isValid());
    EXPECT_EQ(oneFrame[i].score, 100 - static_cast<int>(i));
  }
  EXPECT_EQ(takeTriedCandidates(sorted, 3).size(), 8u);
  // Fewer valid candidates than the limit: all of them.
  EXPECT_EQ(takeTriedCandidates({candidate(5, false), candidate(4, true), candidate(3, false)}, 1).size(), 1u);
  EXPECT_TRUE(takeTriedCandidates({candidate(5, false)}, 2).empty());
}

// The starts beside a rough pose: a pixel step is the same number of image
// pixels at any depth, the rotation is kept, and poses without a usable depth
// or steps out of range give none.
TEST(InitPoseCandidates, SidewaysStartsMoveThePoseByWholePixelSteps) {
  const OXM::Math::QuaternionT<double> turn(0.9, 0.1, -0.2, 0.3);
  const EuclideanTransform pose(OXM::Math::VectorF<double, 3>(10.0, -5.0, 400.0), turn.normalized(), true);
  const double fx = 800.0, fy = 600.0, step = 8.0;
  const std::vector<EuclideanTransform> starts = sidewaysStarts(pose, step, 2, fx, fy);
  ASSERT_EQ(starts.size(), 8u);
  int movedInX = 0, movedInY = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    SCOPED_TRACE(i);
    const auto t = starts[i].getTranslation();
    EXPECT_DOUBLE_EQ(t[2], 400.0);
    EXPECT_TRUE(starts[i].isValid());
    const auto q = starts[i].getRotation(), r = pose.getRotation();
    EXPECT_NEAR(std::fabs(q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w), 1.0, 1e-12);
    // The image of the origin moves by a whole number of steps along one axis.
    const double du = (t[0] / t[2] - 10.0 / 400.0) * fx / step, dv = (t[1] / t[2] + 5.0 / 400.0) * fy / step;
    if (std::fabs(du) > 0.5) {
      ++movedInX;
      EXPECT_NEAR(dv, 0.0, 1e-9);
      EXPECT_NEAR(std::fabs(du), i < 4 ? 1.0 : 2.0, 1e-9);
    } else {
      ++movedInY;
      EXPECT_NEAR(du, 0.0, 1e-9);
      EXPECT_NEAR(std::fabs(dv), i < 4 ? 1.0 : 2.0, 1e-9);
    }
  }
  EXPECT_EQ(movedInX, 4);
  EXPECT_EQ(movedInY, 4);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const EuclideanTransform behind(OXM::Math::VectorF<double, 3>(0.0, 0.0, -1.0), turn.normalized(), true);
  const EuclideanTransform unknown(OXM::Math::VectorF<double, 3>(nan, 0.0, 1.0), turn.normalized(), true);
  EXPECT_TRUE(sidewaysStarts(behind, step, 2, fx, fy).empty());
  EXPECT_TRUE(sidewaysStarts(unknown, step, 2, fx, fy).empty());
  EXPECT_TRUE(sidewaysStarts(pose, 0.0, 2, fx, fy).empty());
  EXPECT_TRUE(sidewaysStarts(pose, step, 0, fx, fy).empty());
  EXPECT_TRUE(sidewaysStarts(pose, step, kMaxSidewaysSteps + 1, fx, fy).empty());
  EXPECT_TRUE(sidewaysStarts(pose, step, 2, 0.0, fy).empty());
  EXPECT_EQ(sidewaysStarts(pose, step, kMaxSidewaysSteps, fx, fy).size(), std::size_t(4 * kMaxSidewaysSteps));
}

}  // namespace
