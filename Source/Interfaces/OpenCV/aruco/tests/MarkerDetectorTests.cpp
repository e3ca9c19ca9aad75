/*
 * Runs the whole detection on synthetic images whose marker ids and corners are known exactly.
 * Most tests paste built-in markers or plain black squares on white, call detect, and compare the
 * ids, corners, pose or the detector's intermediate images and rejected candidates with values
 * worked out from the placement. Where the output vector is filled beforehand, the test also
 * checks that detect clears it. One test swaps in its own id reader to observe how the reported
 * rotation reaches the corner list.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "ArucoErrorExpectation.h"
#include "aruco/arucofidmarkers.h"
#include "aruco/markerdetector.h"

using aruco::FiducidalMarkers;
using aruco::MarkerDetector;

namespace {

// A marker to paste: topLeft is its first pixel and side its length in pixels, black border
// included. The square must lie inside the image, or taking the sub-rectangle throws.
struct Placed {
  int id;
  cv::Point topLeft;
  int side;
};

// Built-in markers pasted upright on white; the printed corners of marker k
// are the outer pixel edges (pixel centres at integers).
cv::Mat markersOnWhite(const std::vector<Placed>& placed, cv::Size size = {640, 480}) {
  // Each sub-rectangle is a view, so copyTo writes through to this image only while the marker is
  // 8-bit grey and exactly side x side. With another size or type copyTo would allocate a new
  // buffer and leave the image white.
  cv::Mat image(size, CV_8UC1, cv::Scalar(255));
  for (const Placed& p : placed)
    FiducidalMarkers::createMarker(p.id, p.side, false, false).copyTo(image(cv::Rect(p.topLeft, cv::Size(p.side, p.side))));
  return image;
}

// Corners run clockwise from the top-left. Marker 12 at (40, 60) with side 140 gives l = 39.5, t =
// 59.5, r = 179.5 and b = 199.5.
std::vector<cv::Point2f> printedCorners(const Placed& p) {
  const float l = p.topLeft.x - 0.5f, t = p.topLeft.y - 0.5f, r = l + p.side, b = t + p.side;
  return {{l, t}, {r, t}, {r, b}, {l, b}};
}

// The ids are deliberately out of ascending order here, so a result in placement order would fail
// the sorting check.
const std::vector<Placed> kThree = {{12, {40, 60}, 140}, {700, {260, 60}, 140}, {345, {120, 260}, 175}};

TEST(MarkerDetector, FindsBuiltInMarkersSortedWithCornersFromThePrintedTopLeft) {
  const cv::Mat image = markersOnWhite(kThree);
  // Every quarter turn of the image: corner 0 stays the printed top-left.
  for (int turns = 0; turns < 4; ++turns) {
    SCOPED_TRACE(turns);
    cv::Mat turned = image.clone();
    for (int k = 0; k < turns; ++k) cv::rotate(turned, turned, cv::ROTATE_90_CLOCKWISE);
    MarkerDetector d;
    std::vector<aruco::Marker> markers;
    d.detect(turned, markers);
    ASSERT_EQ(markers.size(), 3u);
    const int sortedIds[3] = {12, 345, 700};
    // Maps the sorted position back to kThree: 345 was placed third (index 2) and 700 second
    // (index 1).
    const int placedIndex[3] = {0, 2, 1};
    for (int m = 0; m < 3; ++m) {
      EXPECT_EQ(markers[m].id, sortedIds[m]);
      std::vector<cv::Point2f> truth = printedCorners(kThree[placedIndex[m]]);
      for (cv::Point2f& p : truth)
        for (int k = 0; k < turns; ++k) {
          // A clockwise turn of the image maps (x, y) to (H - 1 - y, x).
          const int height = k % 2 == 0 ? image.rows : image.cols;
          // For k = 0 the height is 480, so (39.5, 59.5) goes to (419.5, 39.5). The list is not
          // reordered, because corner 0 belongs to the print and not to the image's top-left.
          // After an odd number of turns the height is the original width.
          p = cv::Point2f(height - 1 - p.y, p.x);
        }
      // LINES fits the outline of the contour's pixels: the printed edge.
      for (int c = 0; c < 4; ++c) EXPECT_LT(cv::norm(markers[m][c] - truth[c]), 0.3) << "corner " << c;
    }
  }
}

TEST(MarkerDetector, ColourAndGreyInputsGiveTheSameMarkers) {
  const cv::Mat grey = markersOnWhite(kThree);
  cv::Mat colour;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  // A tinted column makes the colour image more than three equal channels, so the result depends
  // on a real BGR to grey conversion. The grey input is derived from the same image to keep both
  // inputs equal pixel for pixel.
  colour.col(0).setTo(cv::Scalar(10, 200, 30));
  cv::Mat converted;
  cv::cvtColor(colour, converted, cv::COLOR_BGR2GRAY);
  MarkerDetector d;
  std::vector<aruco::Marker> fromColour, fromGrey;
  d.detect(colour, fromColour);
  EXPECT_EQ(d.greyImage.type(), CV_8UC1);
  d.detect(converted, fromGrey);
  // A grey input is not copied: greyImage points at the caller's pixels, so later changes to that
  // buffer show through it.
  EXPECT_EQ(d.greyImage.data, converted.data);
  ASSERT_EQ(fromColour.size(), 3u);
  ASSERT_EQ(fromGrey.size(), fromColour.size());
  for (size_t m = 0; m < fromGrey.size(); ++m) {
    EXPECT_EQ(fromGrey[m].id, fromColour[m].id);
    // Exact comparison is right here, since both runs start from identical grey pixels.
    EXPECT_EQ(std::vector<cv::Point2f>(fromGrey[m]), std::vector<cv::Point2f>(fromColour[m]));
  }
}

TEST(MarkerDetector, BinarisesOnceAndKeepsRejectedCandidates) {
  cv::Mat image = markersOnWhite({{5, {40, 40}, 140}});
  image(cv::Rect(300, 100, 120, 120)).setTo(0);  // a square without a code
  image(cv::Rect(300, 300, 90, 90)).setTo(0);
  for (double range : {0.0, -3.0}) {
    SCOPED_TRACE(range);
    MarkerDetector d;
    d.thresholdParam1Range = range;  // a range giving no binarisation still binarises once
    std::vector<aruco::Marker> markers;
    d.detect(image, markers);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].id, 5);
    // The one binarisation uses thresholdParam1 - range.
    cv::Mat expected;
    // With range -3 the first parameter is 7 - (-3) = 10, and with range 0 it stays 7.
    d.thresHold(d.thresholdMethod, image, expected, d.thresholdParam1 - range, d.thresholdParam2);
    EXPECT_EQ(cv::countNonZero(d.thresholdedImage != expected), 0);
    // The code-less squares are among the rejected candidates.
    for (const cv::Point2f square : {cv::Point2f(300, 100), cv::Point2f(300, 300)}) {
      // Candidates come in no assumed order and with no assumed first corner, so any corner within
      // 2 pixels of the square's top-left counts.
      bool rejected = false;
      for (const auto& corners : d.rejectedCandidates)
        for (const cv::Point2f& p : corners) rejected |= cv::norm(p - square) < 2;
      EXPECT_TRUE(rejected) << square;
    }
  }

  // Without markers every candidate is rejected.
  cv::Mat squares(480, 640, CV_8UC1, cv::Scalar(255));
  squares(cv::Rect(50, 50, 100, 100)).setTo(0);
  squares(cv::Rect(300, 200, 150, 100)).setTo(0);
  MarkerDetector d;
  // A fixed threshold of 127 splits pure black from pure white, so exactly the two squares become
  // candidates.
  d.thresholdMethod = MarkerDetector::FIXED_THRES;
  d.thresholdParam1 = 127;
  // Three stale entries show that detect empties the list even when it finds nothing.
  std::vector<aruco::Marker> markers(3);
  d.detect(squares, markers);
  EXPECT_TRUE(markers.empty());
  ASSERT_EQ(d.rejectedCandidates.size(), 2u);
  for (const auto& corners : d.rejectedCandidates) EXPECT_EQ(corners.size(), 4u);
}

TEST(MarkerDetector, DuplicateIdsKeepTheLargerMarker) {
  // The smaller marker 9 is listed first and lies nearer the image's top-left, so keeping the
  // first one found would not pass by luck.
  const cv::Mat image = markersOnWhite({{9, {30, 30}, 105}, {9, {250, 100}, 210}, {3, {500, 300}, 105}});
  MarkerDetector d;
  std::vector<aruco::Marker> markers;
  d.detect(image, markers);
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0].id, 3);
  EXPECT_EQ(markers[1].id, 9);
  // The large marker's perimeter is about 4 * 210 = 840 and the small one's about 420, so 800
  // tells them apart.
  EXPECT_GT(markers[1].getPerimeter(), 800);
}

TEST(MarkerDetector, DropsMarkersNearTheBorder) {
  // The border band is trunc(640 * 0.025) = 16 pixels: a marker at 2 % of
  // the width (12.8 px) is dropped, one at 3 % kept.
  for (auto [left, expected] : {std::pair{13, 0u}, {19, 1u}}) {
    SCOPED_TRACE(left);
    MarkerDetector d;
    std::vector<aruco::Marker> markers;
    // With left = 13 the outer corners lie at x = 12.5, inside the band. With left = 19 they lie
    // at 18.5, outside it.
    d.detect(markersOnWhite({{77, {left, 200}, 140}}), markers);
    EXPECT_EQ(markers.size(), expected);
  }
}

TEST(MarkerDetector, PoseOnlyWithSizeAndCamera) {
  // The marker's centre falls at (319.5, 239.5), almost on the principal point, so its depth
  // follows directly from its apparent size.
  const cv::Mat image = markersOnWhite({{77, {250, 170}, 140}});
  const cv::Mat K = (cv::Mat_<float>(3, 3) << 600, 0, 320, 0, 600, 240, 0, 0, 1);
  struct Case {
    float size;
    cv::Mat camera;
    bool posed;
  };
  // A size of -1 or an empty camera matrix each suppresses the pose on its own, while the marker
  // itself is still reported.
  const Case cases[] = {{-1, K, false}, {0.1f, cv::Mat(), false}, {0.1f, K, true}};
  for (const Case& c : cases) {
    MarkerDetector d;
    std::vector<aruco::Marker> markers;
    d.detect(image, markers, c.camera, cv::Mat(), c.size);
    ASSERT_EQ(markers.size(), 1u);
    if (c.posed) {
      EXPECT_EQ(markers[0].markerSize, 0.1f);
      // 140 px at f = 600 is 0.1 m at about 0.43 m.
      EXPECT_NEAR(markers[0].tvec.at<float>(2), 0.1f * 600 / 140, 0.01);
    } else {
      EXPECT_EQ(markers[0].tvec.at<float>(2), -999999.0f);
      EXPECT_EQ(markers[0].markerSize, -1);
    }
  }
  // The camera-parameter form passes its matrices.
  MarkerDetector d;
  std::vector<aruco::Marker> markers;
  d.detect(image, markers, aruco::CameraParameters(K, cv::Mat::zeros(4, 1, CV_32F), image.size()), 0.1f);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_NEAR(markers[0].tvec.at<float>(2), 0.1f * 600 / 140, 0.01);
}

// The reader is a plain function pointer and cannot capture, so its call count lives at namespace
// scope and must be reset before use.
int readerSeen = 0;
// Accepts any candidate as id 1 with one rotation. It also checks that the canonical image has the
// warp size set by the test.
int alwaysOneTurnedOnce(const cv::Mat& canonical, int& rotations) {
  ++readerSeen;
  EXPECT_EQ(canonical.size(), cv::Size(30, 30));
  rotations = 1;
  return 1;
}

TEST(MarkerDetector, TheReadersRotationTurnsTheCornerList) {
  cv::Mat image(480, 640, CV_8UC1, cv::Scalar(255));
  image(cv::Rect(100, 100, 120, 120)).setTo(0);
  MarkerDetector d;
  // Without refinement the marker's corners stay equal to the candidate's, which the exact
  // comparison below relies on.
  d.cornerMethod = MarkerDetector::NONE;
  d.markerIdReader = &alwaysOneTurnedOnce;
  d.setWarpSize(30);
  std::vector<aruco::Marker> markers;
  readerSeen = 0;
  d.detect(image, markers);
  EXPECT_EQ(readerSeen, 1);
  ASSERT_EQ(markers.size(), 1u);
  std::vector<std::vector<cv::Point2f>> candidates;
  // Repeats the candidate search on the image left by detect, to get the corners in the order they
  // had before the rotation.
  d.findCandidates(d.thresholdedImage, candidates);
  ASSERT_EQ(candidates.size(), 1u);
  const std::vector<cv::Point2f>& c = candidates[0];
  // One rotation moves the last corner to the front: c0 c1 c2 c3 becomes c3 c0 c1 c2.
  EXPECT_EQ(std::vector<cv::Point2f>(markers[0]), (std::vector<cv::Point2f>{c[3], c[0], c[1], c[2]}));

  // Without a reader the built-in one reads.
  d.markerIdReader = nullptr;
  d.detect(markersOnWhite({{40, {100, 100}, 140}}), markers);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].id, 40);
}

TEST(MarkerDetector, EveryRefinementFindsTheCorners) {
  // A slightly blurred, tilted scene: every method ends near the true
  // corners.
  const Placed placed = {611, {0, 0}, 140};
  const cv::Mat flat = markersOnWhite({placed}, cv::Size(200, 200));
  cv::Mat big(480, 640, CV_8UC1, cv::Scalar(255));
  const std::vector<cv::Point2f> from = printedCorners({611, {0, 0}, 140});
  const std::vector<cv::Point2f> to = {{210.3f, 130.8f}, {390.1f, 150.2f}, {370.6f, 330.4f}, {200.2f, 300.9f}};
  // The source corners start at (-0.5, -0.5), so the true corners in the image are exactly the
  // points in `to`, with no half-pixel offset left over.
  const cv::Mat H = cv::getPerspectiveTransform(from, to);
  cv::warpPerspective(flat, big, H, big.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
  cv::GaussianBlur(big, big, cv::Size(0, 0), 0.7);

  struct Case {
    const char* name;
    int method;
    bool locked;
    double tolerance;
  };
  // Tolerances are in pixels and belong to each method: line fitting must be the closest at 0.3,
  // while unrefined corners may be 2 off.
  const Case cases[] = {{"NONE", MarkerDetector::NONE, false, 2.0},    {"LINES", MarkerDetector::LINES, false, 0.3},
                        {"SUBPIX", MarkerDetector::SUBPIX, false, 0.5}, {"HARRIS", MarkerDetector::HARRIS, false, 1.0},
                        {"SUBPIX locked", MarkerDetector::SUBPIX, true, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkerDetector d;
    d.cornerMethod = c.method;
    d.lockedCorners = c.locked;
    std::vector<aruco::Marker> markers;
    d.detect(big, markers);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].id, 611);
    for (int k = 0; k < 4; ++k) EXPECT_LT(cv::norm(markers[0][k] - to[k]), c.tolerance) << "corner " << k;
  }
}

TEST(MarkerDetector, RefusesImagesThatAreNotGrey) {
  MarkerDetector d;
  std::vector<aruco::Marker> markers(2);
  ArucoTest::expectArucoError([&] { d.detect(cv::Mat(50, 50, CV_16UC1, cv::Scalar(0)), markers); },
                              {9001, "grey.type()!=CV_8UC1", "MarkerDetector::thresHold", "markerdetector"});
  // The list is emptied before the image type is tested, so a caller who catches the error does
  // not see old markers.
  EXPECT_TRUE(markers.empty());
}

}  // namespace
