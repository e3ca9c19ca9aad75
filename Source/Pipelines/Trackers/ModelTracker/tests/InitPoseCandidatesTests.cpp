/*
 * Checks the decisions that pick an initial pose: whether a new result replaces the best one so
 * far, whether an unmoved pose is preferred to its optimised version, and which scored candidates
 * are tried at all. The two replacement rules are plain predicates on qualities and flags, so they
 * are tested as tables of named cases that include ties and NaN. The candidate limit depends on
 * the number of frames and is checked first by itself, then through the selection that applies it
 * to a list sorted by score.
 */
#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

#include "ModelTracker/KRVInitPoseCandidates.h"

using namespace KRV;

namespace {

// Builds a pose whose x translation equals its score, so candidates with different scores also
// have different poses.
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

TEST(InitPoseCandidates, AnUnmovedPoseReplacesTheOptimisedOneOnlyWhereItFitsClearlyBetter) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double unmoved;
    bool unmovedValid;
    double moved;
    bool movedValid;
    // Whether the optimisation carried the pose far away instead of refining it. With it false,
    // the lead of 0.024 in the second case does not bring the unmoved pose back.
    bool jumped;
    bool replaces;
  };
  // The real square of bricks: 0.793 as it stands, 0.753 where the edges
  // moved it 23 mm and 9 degrees. The rendered box: 0.966 at the configured
  // start 2 degrees off, 0.942 where the edges refined it to 0.3 degrees.
  const Case cases[] = {
      {"clearly better", 0.793, true, 0.753, true, true, true},
      {"clearly better, but the optimisation only refined", 0.966, true, 0.942, true, false, false},
      {"better by the margin alone", 0.75 + kUnmovedQualityMargin, true, 0.75, true, true, false},
      {"better by less than the margin", 0.76, true, 0.75, true, true, false},
      {"worse", 0.70, true, 0.75, true, true, false},
      {"an unmoved pose the validation refuses", 0.9, false, 0.75, true, true, false},
      {"an optimised pose the validation refuses", 0.9, true, 0.75, false, true, false},
      {"NaN", nan, true, 0.75, true, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(unmovedPoseFitsBetter(c.unmoved, c.unmovedValid, c.moved, c.movedValid, c.jumped), c.replaces)
        << c.name;
}

TEST(InitPoseCandidates, LimitGrowsByOneAndAHalfPerFrame) {
  // The limits equal 5 + 1.5 * (frames - 1) rounded down: 2 frames give 6.5 and so 6, 3 give 8, 4
  // give 9.5 and so 9.
  const std::pair<std::size_t, std::size_t> cases[] = {{1, 5}, {2, 6}, {3, 8}, {4, 9}, {5, 11}};
  for (const auto& [frames, limit] : cases) EXPECT_EQ(maxTriedCandidates(frames), limit) << frames << " frames";
}

TEST(InitPoseCandidates, OnlyTheBestValidCandidatesWithinTheLimitAreTried) {
  // Twenty valid candidates, sorted by score, with invalid ones in between.
  std::vector<ScoredPose> sorted;
  // Scores 100 down to 81 are valid, and each even score is followed by an invalid twin, which
  // makes 30 entries in all.
  for (int score = 100; score > 80; --score) {
    sorted.push_back(candidate(score, true));
    if (score % 2 == 0) sorted.push_back(candidate(score, false));
  }
  // Invalid entries must not use up the limit of 5. The first five entries hold only the scores
  // 100, 99 and 98, yet the result has to reach down to 96.
  const std::vector<ScoredPose> oneFrame = takeTriedCandidates(sorted, 1);
  ASSERT_EQ(oneFrame.size(), 5u);
  for (std::size_t i = 0; i < oneFrame.size(); ++i) {
    EXPECT_TRUE(oneFrame[i].pose.isValid());
    EXPECT_EQ(oneFrame[i].score, 100 - static_cast<int>(i));
  }
  EXPECT_EQ(takeTriedCandidates(sorted, 3).size(), 8u);
  // Fewer valid candidates than the limit: all of them.
  EXPECT_EQ(takeTriedCandidates({candidate(5, false), candidate(4, true), candidate(3, false)}, 1).size(), 1u);
  // Without a valid candidate the result is empty; no invalid one is taken as a substitute.
  EXPECT_TRUE(takeTriedCandidates({candidate(5, false)}, 2).empty());
}

}  // namespace
