#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "ArucoErrorExpectation.h"
#include "aruco/markerdetector.h"

using aruco::MarkerDetector;
using ArucoTest::expectArucoError;

namespace {

cv::Mat whiteImage(cv::Size size = {640, 480}) { return cv::Mat(size, CV_8UC1, cv::Scalar(255)); }

// Candidates of a grey image binarised at 127.
std::vector<std::vector<cv::Point2f>> candidatesOf(const cv::Mat& grey, const MarkerDetector& d = MarkerDetector()) {
  cv::Mat binary;
  d.thresHold(MarkerDetector::FIXED_THRES, grey, binary, 127, 0);
  std::vector<std::vector<cv::Point2f>> candidates;
  d.findCandidates(binary, candidates);
  return candidates;
}

TEST(MarkerThreshold, AdaptiveBlockSizes) {
  cv::Mat grey(120, 160, CV_8UC1);
  cv::randu(grey, 0, 256);
  struct Case {
    double param1;
    int block;
  };
  const Case cases[] = {{2.5, 3}, {2, 3}, {7, 7}, {8, 9}, {8.5, 9}, {9.7, 9}, {10, 11}};
  const MarkerDetector d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param1);
    cv::Mat ours, reference;
    d.thresHold(MarkerDetector::ADPT_THRES, grey, ours, c.param1, 5);
    cv::adaptiveThreshold(grey, reference, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, c.block, 5);
    EXPECT_EQ(cv::countNonZero(ours != reference), 0);
  }
}

TEST(MarkerThreshold, FixedCannyDefaultsAndErrors) {
  cv::Mat grey(60, 80, CV_8UC1);
  cv::randu(grey, 0, 20);
  MarkerDetector d;
  cv::Mat ours, reference;
  // -1 stands for the detector's own parameter (7): nearly everything is dark.
  d.thresHold(MarkerDetector::FIXED_THRES, grey, ours, -1, -1);
  cv::threshold(grey, reference, 7, 255, cv::THRESH_BINARY_INV);
  EXPECT_EQ(cv::countNonZero(ours != reference), 0);

  d.thresHold(MarkerDetector::CANNY, grey, ours);
  cv::Canny(grey, reference, 10, 220, 3, false);
  EXPECT_EQ(cv::countNonZero(ours != reference), 0);

  const cv::Mat before = ours.clone();
  d.thresHold(7, grey, ours);
  EXPECT_EQ(cv::countNonZero(ours != before), 0);

  expectArucoError([&] { d.thresHold(MarkerDetector::FIXED_THRES, cv::Mat(10, 10, CV_8UC3), ours); },
                   {9001, "grey.type()!=CV_8UC1", "MarkerDetector::thresHold", "markerdetector"});
}

TEST(MarkerCandidates, ContourLengthWindowAt640x480) {
  // An axis-aligned w x h block has a contour of 2(w - 1) + 2(h - 1) pixels;
  // the limits 102 and 1280 are both excluded.
  struct Case {
    int w, h;
    bool candidate;
  };
  const Case cases[] = {{26, 27, false}, {27, 27, true}, {321, 321, false}, {320, 321, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    cv::Mat grey = whiteImage();
    grey(cv::Rect(100, 60, c.w, c.h)).setTo(0);
    EXPECT_EQ(candidatesOf(grey).size(), c.candidate ? 1u : 0u);
  }
}

TEST(MarkerCandidates, ShortestSideMustExceedTenPixels) {
  // 11 pixels wide spans 10 pixels between its corner pixels.
  for (auto [width, expected] : {std::pair{11, 0u}, {12, 1u}}) {
    SCOPED_TRACE(width);
    cv::Mat grey = whiteImage();
    grey(cv::Rect(100, 100, width, 60)).setTo(0);
    EXPECT_EQ(candidatesOf(grey).size(), expected);
  }
}

TEST(MarkerCandidates, InnerAndOuterEdgeOfAFrame) {
  // A thin frame's inner edge lies within 6 pixels of its outer edge at every
  // corner and is merged into it; a thick frame gives both.
  for (auto [thickness, expected] : {std::pair{3, 1u}, {12, 2u}}) {
    SCOPED_TRACE(thickness);
    cv::Mat grey = whiteImage();
    grey(cv::Rect(200, 100, 150, 150)).setTo(0);
    grey(cv::Rect(200 + thickness, 100 + thickness, 150 - 2 * thickness, 150 - 2 * thickness)).setTo(255);
    const auto candidates = candidatesOf(grey);
    ASSERT_EQ(candidates.size(), expected);
    // The outer edge (the larger perimeter) always stays.
    bool outer = false;
    for (const auto& c : candidates)
      for (const cv::Point2f& p : c) outer |= p == cv::Point2f(200, 100);
    EXPECT_TRUE(outer);
  }
}

TEST(MarkerCandidates, CornersAndContourRunInOneSense) {
  // Quadrilaterals in both tracing senses: after the search every candidate
  // has o >= 0, and its contour runs in the sense of its corners.
  cv::Mat grey = whiteImage();
  const std::vector<std::vector<cv::Point>> shapes = {
      {{60, 60}, {200, 80}, {180, 220}, {70, 190}},
      {{300, 50}, {450, 60}, {470, 200}, {320, 210}},
      {{400, 300}, {300, 420}, {450, 440}, {520, 330}},
  };
  cv::fillPoly(grey, shapes, cv::Scalar(0));
  // A thick frame adds hole contours, traced the other way round.
  grey(cv::Rect(60, 280, 160, 160)).setTo(0);
  grey(cv::Rect(90, 310, 100, 100)).setTo(255);

  MarkerDetector d;
  cv::Mat binary;
  d.thresHold(MarkerDetector::FIXED_THRES, grey, binary, 127, 0);
  std::vector<aruco::MarkerCandidate> candidates;
  d.findCandidates(std::vector<cv::Mat>{binary}, candidates);
  ASSERT_EQ(candidates.size(), 5u);
  for (const aruco::MarkerCandidate& c : candidates) {
    const cv::Point2f d1 = c[1] - c[0], d2 = c[2] - c[0];
    EXPECT_GE(static_cast<double>(d1.x) * d2.y - static_cast<double>(d1.y) * d2.x, 0);
    const double cornerArea = cv::contourArea(std::vector<cv::Point2f>(c), true);
    const double contourArea = cv::contourArea(c.contour, true);
    EXPECT_GT(cornerArea * contourArea, 0);
    EXPECT_GE(c.contourIndex, 0);
  }
}

}  // namespace
