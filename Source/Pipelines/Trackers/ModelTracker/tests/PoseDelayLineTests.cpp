#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

#include "Math/KRVSimilarityTransform.h"
#include "ModelTracker/KRVPoseDelayLine.h"

using namespace KRV;

namespace {

// A pose told apart by its x translation.
SimilarityTransform poseAt(double x) {
  SimilarityTransform pose = SimilarityTransform::identity();
  pose.setTranslation({x, 0.0, 0.0});
  return pose;
}

std::optional<double> oldestX(const PoseDelayLine& line) {
  const std::optional<SimilarityTransform> pose = line.oldest();
  if (!pose) return std::nullopt;
  return pose->getTranslation()[0];
}

TEST(PoseDelayLine, HandsOutThePoseOfTenFramesAgo) {
  PoseDelayLine line(10);
  for (int push = 1; push <= 20; ++push) {
    line.push(poseAt(push));
    EXPECT_EQ(oldestX(line), std::nullopt) << push;
  }
  line.push(poseAt(21));
  EXPECT_EQ(oldestX(line), 11.0);  // the 11th push is the first one stored
  line.push(poseAt(22));
  EXPECT_EQ(oldestX(line), 12.0);
}

TEST(PoseDelayLine, FillSettleAndClearRestartTheCount) {
  PoseDelayLine line(2);
  for (int push = 1; push <= 5; ++push) line.push(poseAt(push));  // stores 3, 4, 5
  EXPECT_EQ(oldestX(line), 3.0);

  line.fill(poseAt(7));  // still full, every pose 7
  EXPECT_EQ(oldestX(line), 7.0);
  line.push(poseAt(8));
  line.push(poseAt(9));  // the two after the restart are skipped
  EXPECT_EQ(oldestX(line), 7.0);
  line.push(poseAt(10));  // stored: 10, 7, 7
  EXPECT_EQ(oldestX(line), 7.0);
  line.push(poseAt(11));
  line.push(poseAt(12));
  EXPECT_EQ(oldestX(line), 10.0);

  line.settle();  // full: every pose becomes the oldest
  line.push(poseAt(13));
  line.push(poseAt(14));
  EXPECT_EQ(oldestX(line), 10.0);
  line.push(poseAt(15));  // 15, 10, 10
  line.push(poseAt(16));  // 16, 15, 10
  EXPECT_EQ(oldestX(line), 10.0);
  line.push(poseAt(17));
  EXPECT_EQ(oldestX(line), 15.0);

  PoseDelayLine partial(2);
  for (int push = 1; push <= 4; ++push) partial.push(poseAt(push));  // stores 3, 4
  partial.settle();  // not full: emptied
  for (int push = 5; push <= 9; ++push) partial.push(poseAt(push));  // skips 5, 6; stores 7, 8, 9
  EXPECT_EQ(oldestX(partial), 7.0);

  partial.fill(poseAt(1));
  partial.clear();
  for (int push = 1; push <= 4; ++push) partial.push(poseAt(push));
  EXPECT_EQ(oldestX(partial), std::nullopt);

  // fill keeps the number stored: two of three slots stay two.
  PoseDelayLine twoOfThree(2);
  for (int push = 1; push <= 4; ++push) twoOfThree.push(poseAt(push));  // 4, 3
  twoOfThree.fill(poseAt(0));
  twoOfThree.push(poseAt(5));
  twoOfThree.push(poseAt(6));
  twoOfThree.push(poseAt(7));  // 7, 0, 0
  EXPECT_EQ(oldestX(twoOfThree), 0.0);
}

TEST(PoseDelayLine, DelayZeroAndOversizedDelays) {
  PoseDelayLine line(0);  // one slot: the current pose
  EXPECT_EQ(oldestX(line), std::nullopt);
  line.push(poseAt(1));
  EXPECT_EQ(oldestX(line), 1.0);

  for (uint64_t delay : {std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max() / 2}) {
    try {
      PoseDelayLine tooLong(delay);
      ADD_FAILURE() << delay;
    } catch (const std::length_error& error) {
      EXPECT_STREQ(error.what(), "circular_buffer") << delay;
    }
  }
}

}  // namespace
