/*
 * Checks the detector's settings and its geometry helpers without running a detection. Each test
 * builds its own MarkerDetector where it needs one, calls a setter or helper, and compares the
 * public fields or the returned value with literals. Rejected arguments go through
 * expectArucoError with the expected code, message, function and unit, and the setter tests then
 * read the fields again to show that a refused call changed nothing.
 */
#include <gtest/gtest.h>

#include "ArucoErrorExpectation.h"
#include "aruco/arucofidmarkers.h"
#include "aruco/markerdetector.h"

using aruco::MarkerDetector;
using ArucoTest::expectArucoError;

namespace {

const char* const kUnit = "markerdetector";

TEST(MarkerDetectorSettings, Defaults) {
  const MarkerDetector d;
  EXPECT_EQ(d.thresholdMethod, MarkerDetector::ADPT_THRES);
  EXPECT_EQ(d.thresholdParam1, 7.0);
  EXPECT_EQ(d.thresholdParam2, 7.0);
  EXPECT_EQ(d.thresholdParam1Range, 0.0);
  EXPECT_EQ(d.cornerMethod, MarkerDetector::LINES);
  EXPECT_EQ(d.minSize, 0.04f);
  EXPECT_EQ(d.maxSize, 0.5f);
  EXPECT_FALSE(d.lockedCorners);
  EXPECT_EQ(d.speed, 0);
  EXPECT_EQ(d.warpSize, 56);
  EXPECT_EQ(d.borderDistance, 0.025f);
  // The default reader is compared by address, so replacing it with a wrapper of equal behaviour
  // would still fail here.
  EXPECT_EQ(d.markerIdReader, &aruco::FiducidalMarkers::getMarkerId);
}

TEST(MarkerDetectorSettings, MinMaxSizeChecksInOrderAndKeepsOldValuesOnError) {
  struct Case {
    float min, max;
    const char* error;
  };
  // {1.5, 2.0} breaks both ranges yet reports min, which fixes the order of the checks. {0.6, 0.5}
  // passes both ranges and fails just the comparison. Equal bounds and a max of exactly 1 are
  // accepted.
  const Case cases[] = {
      {0.0f, 0.5f, " min parameter out of range"}, {1.5f, 2.0f, " min parameter out of range"},
      {0.1f, 0.0f, " max parameter out of range"}, {0.1f, 1.1f, " max parameter out of range"},
      {0.6f, 0.5f, " min>max"},                    {0.5f, 0.5f, nullptr},
      {0.01f, 1.0f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << " " << c.max);
    MarkerDetector d;
    if (c.error) {
      expectArucoError([&] { d.setMinMaxSize(c.min, c.max); }, {1, c.error, "MarkerDetector::setMinMaxSize", kUnit});
      EXPECT_EQ(d.minSize, 0.04f);
      EXPECT_EQ(d.maxSize, 0.5f);
    } else {
      d.setMinMaxSize(c.min, c.max);
      EXPECT_EQ(d.minSize, c.min);
      EXPECT_EQ(d.maxSize, c.max);
    }
  }
}

TEST(MarkerDetectorSettings, WarpSizeOfAtLeastTen) {
  MarkerDetector d;
  expectArucoError([&] { d.setWarpSize(9); }, {1, " invalid canonical image size", "MarkerDetector::setWarpSize", kUnit});
  EXPECT_EQ(d.warpSize, 56);
  d.setWarpSize(10);
  EXPECT_EQ(d.warpSize, 10);
}

TEST(MarkerDetectorSettings, SpeedPresets) {
  struct Case {
    int level, speed, warp, method;
  };
  // Level 3 keeps what the detector had (here warp 40 and HARRIS).
  const Case cases[] = {{-1, 0, 56, MarkerDetector::SUBPIX}, {0, 0, 56, MarkerDetector::SUBPIX},
                        {1, 1, 28, MarkerDetector::NONE},    {2, 2, 28, MarkerDetector::NONE},
                        {3, 3, 40, MarkerDetector::HARRIS},  {7, 2, 28, MarkerDetector::NONE}};
  // Levels outside the table still end in a preset: -1 acts like 0, and 7 ends at speed 2, not at
  // 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    MarkerDetector d;
    // Neither value is a default (56 and LINES), so a preset that writes a field can be told from
    // one that leaves it alone.
    d.warpSize = 40;
    d.cornerMethod = MarkerDetector::HARRIS;
    d.setSpeedPreset(c.level);
    EXPECT_EQ(d.speed, c.speed);
    EXPECT_EQ(d.warpSize, c.warp);
    EXPECT_EQ(d.cornerMethod, c.method);
  }
  MarkerDetector d;
  d.enableLockedCorners(true);
  EXPECT_TRUE(d.lockedCorners);
  EXPECT_EQ(d.cornerMethod, MarkerDetector::SUBPIX);
  // Enabling the lock forces SUBPIX. HARRIS is set in between to show that disabling the lock does
  // not touch the method.
  d.cornerMethod = MarkerDetector::HARRIS;
  d.enableLockedCorners(false);
  EXPECT_EQ(d.cornerMethod, MarkerDetector::HARRIS);
}

TEST(MarkerDetectorSettings, WarpNeedsFourPoints) {
  MarkerDetector d;
  cv::Mat out;
  expectArucoError([&] { d.warp(cv::Mat(20, 20, CV_8UC1), out, cv::Size(10, 10), {{0, 0}, {1, 0}, {1, 1}}); },
                   {9001, "point.size()!=4", "MarkerDetector::warp", kUnit});
}

// The running sum loses its fraction at each step: 1.5 becomes 1, 2.5 becomes 2, 3.5 becomes 3 and
// 4.5 becomes 4.
TEST(MarkerDetectorSettings, PerimeterTruncatesAfterEverySide) {
  // Sides 1.5, 1.5, 1.5, 1.5 sum to 6 in floats but to 4 when truncated each time.
  EXPECT_EQ(MarkerDetector::perimeter({{0, 0}, {1.5f, 0}, {1.5f, 1.5f}, {0, 1.5f}}), 4);
  EXPECT_EQ(MarkerDetector::perimeter({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 40);
  // One inner point is enough, even after an outer one. A point on the edge, such as (10, 5), does
  // not count, and an empty list gives false.
  EXPECT_TRUE(MarkerDetector::anyPointInside({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{20, 20}, {5, 5}}));
  EXPECT_FALSE(MarkerDetector::anyPointInside({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{10, 5}}));
  EXPECT_FALSE(MarkerDetector::anyPointInside({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {}));
}

}  // namespace
