#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "aruco/markerdetector.h"

using aruco::MarkerDetector;

namespace {

// The pixel outline of the square [a, b] x [a, b], traced clockwise in the
// image from (a, a), and its four corners in the same order.
aruco::MarkerCandidate squareOutline(int a, int b) {
  aruco::MarkerCandidate c;
  for (int x = a; x < b; ++x) c.contour.emplace_back(x, a);
  for (int y = a; y < b; ++y) c.contour.emplace_back(b, y);
  for (int x = b; x > a; --x) c.contour.emplace_back(x, b);
  for (int y = b; y > a; --y) c.contour.emplace_back(a, y);
  c.assign({{float(a), float(a)}, {float(b), float(a)}, {float(b), float(b)}, {float(a), float(b)}});
  return c;
}

void expectCorners(const std::vector<cv::Point2f>& actual, const std::vector<cv::Point2f>& expected, float tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, tolerance) << "corner " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, tolerance) << "corner " << i;
  }
}

TEST(MarkerCornerRefinement, LinesIntersectTheFittedSidesInEitherContourDirection) {
  // A quadrilateral whose sides are not pixel-straight: the fitted lines meet
  // near, not exactly at, the traced corners.
  cv::Mat grey(200, 200, CV_8UC1, cv::Scalar(0));
  const std::vector<cv::Point> quad = {{40, 30}, {160, 45}, {150, 170}, {35, 150}};
  cv::fillConvexPoly(grey, quad, cv::Scalar(255));
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(grey, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  ASSERT_EQ(contours.size(), 1u);

  aruco::MarkerCandidate forward;
  forward.contour = contours[0];
  std::vector<cv::Point> polygon;
  cv::approxPolyDP(forward.contour, polygon, forward.contour.size() * 0.05, true);
  ASSERT_EQ(polygon.size(), 4u);
  for (const cv::Point& p : polygon) forward.emplace_back(float(p.x), float(p.y));

  aruco::MarkerCandidate backward = forward;
  std::reverse(backward.contour.begin(), backward.contour.end());
  MarkerDetector::refineCornersByLines(forward, cv::Mat(), cv::Mat());
  MarkerDetector::refineCornersByLines(backward, cv::Mat(), cv::Mat());
  expectCorners(backward, forward, 1e-3f);
  for (size_t k = 0; k < 4; ++k) EXPECT_LT(cv::norm(forward[k] - cv::Point2f(polygon[k])), 2.0);

  // With a camera matrix and zero distortion the contour is undistorted and
  // the corners redistorted: the same corners.
  aruco::MarkerCandidate camera = backward;
  camera.assign(polygon.begin(), polygon.end());
  const cv::Mat K = (cv::Mat_<float>(3, 3) << 300, 0, 100, 0, 300, 100, 0, 0, 1);
  MarkerDetector::refineCornersByLines(camera, K, cv::Mat::zeros(5, 1, CV_32F));
  expectCorners(camera, forward, 2e-3f);
}

// The pixels 10 ... 30 cover [9.5, 30.5] in each direction: the corners are
// those of the pixels' outline, half a pixel outside the traced centres.
TEST(MarkerCornerRefinement, LinesOnAStraightPixelSquareGiveTheCornersOfItsOutline) {
  aruco::MarkerCandidate c = squareOutline(10, 30);
  MarkerDetector::refineCornersByLines(c, cv::Mat(), cv::Mat());
  expectCorners(c, {{9.5f, 9.5f}, {30.5f, 9.5f}, {30.5f, 30.5f}, {9.5f, 30.5f}}, 1e-4f);
  // Traced the other way round: the same outline.
  aruco::MarkerCandidate r = squareOutline(10, 30);
  std::reverse(r.contour.begin(), r.contour.end());
  MarkerDetector::refineCornersByLines(r, cv::Mat(), cv::Mat());
  expectCorners(r, {{9.5f, 9.5f}, {30.5f, 9.5f}, {30.5f, 30.5f}, {9.5f, 30.5f}}, 1e-4f);
}

// A diamond of the pixels with |x - 50| + |y - 50| <= 20: its diagonal sides
// run through the border pixels' centres, which lie between 0 and 0.71 px
// inside the edge of a region traced this way, 0.35 px on average. The sides
// move out by that much, onto |x - 50| + |y - 50| = 20.5, midway between the
// pixels inside and outside; a fixed half pixel would put the corners at
// 20.71 and make turned markers too large.
TEST(MarkerCornerRefinement, LinesOnADiagonalPixelSideMoveOutByTheMeanBorderDepth) {
  cv::Mat grey(101, 101, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < grey.rows; ++y)
    for (int x = 0; x < grey.cols; ++x)
      if (std::abs(x - 50) + std::abs(y - 50) <= 20) grey.at<uint8_t>(y, x) = 255;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(grey, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  ASSERT_EQ(contours.size(), 1u);
  aruco::MarkerCandidate c;
  c.contour = contours[0];
  std::vector<cv::Point> polygon;
  cv::approxPolyDP(c.contour, polygon, c.contour.size() * 0.05, true);
  ASSERT_EQ(polygon.size(), 4u);
  for (const cv::Point& p : polygon) c.emplace_back(float(p.x), float(p.y));
  MarkerDetector::refineCornersByLines(c, cv::Mat(), cv::Mat());
  for (size_t k = 0; k < 4; ++k) {
    // Each corner is a tip of the diamond: moved straight out by half a pixel.
    const cv::Point2f tip(polygon[k]);
    const cv::Point2f out = tip - cv::Point2f(50, 50);
    const cv::Point2f expected = tip + out * (0.5f / float(cv::norm(out)));
    EXPECT_NEAR(c[k].x, expected.x, 1e-3f) << "corner " << k;
    EXPECT_NEAR(c[k].y, expected.y, 1e-3f) << "corner " << k;
  }
}

// A dark square of `side` pixels turned by `degrees`, drawn 4x supersampled,
// blurred (sigma 0.8) and thresholded as the detector sees a marker's
// border: its corners are rounded, so the traced corner pixels lie inside
// both edges. The candidate's corners are those of the polygon fit.
aruco::MarkerCandidate blurredSquare(double side, double degrees) {
  const int s = 4, size = 120;
  const double a = degrees * CV_PI / 180.0;
  std::vector<cv::Point> drawn;
  for (int k = 0; k < 4; ++k) {
    const double b = a + k * CV_PI / 2;
    const cv::Point2d corner = cv::Point2d(60.3, 59.6) + (side / std::sqrt(2.0)) * cv::Point2d(std::cos(b), std::sin(b));
    // Canvas texel centres: image x maps to s x + (s - 1) / 2; 8 bits of sub-texel position.
    drawn.emplace_back(cvRound((s * corner.x + 0.5 * (s - 1)) * 256), cvRound((s * corner.y + 0.5 * (s - 1)) * 256));
  }
  cv::Mat canvas(size * s, size * s, CV_8UC1, cv::Scalar(220));
  cv::fillConvexPoly(canvas, drawn, cv::Scalar(30), cv::LINE_8, 8);
  cv::Mat grey, region;
  cv::resize(canvas, grey, cv::Size(size, size), 0, 0, cv::INTER_AREA);
  cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.8);
  cv::threshold(grey, region, 125, 255, cv::THRESH_BINARY_INV);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(region, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  aruco::MarkerCandidate c;
  if (contours.size() != 1) return c;
  c.contour = contours[0];
  std::vector<cv::Point> polygon;
  cv::approxPolyDP(c.contour, polygon, c.contour.size() * 0.05, true);
  for (const cv::Point& p : polygon) c.emplace_back(float(p.x), float(p.y));
  return c;
}

// Each side is fitted to the contour between its two corners, both included:
// listing the corners the other way round the contour walks every side the
// other way, over the same points, and gives the same corners. A side that
// held only its start corner would change with the listing, and on blurred
// squares, whose corner pixels are inset, every side would tilt towards its
// start corner: the marker's corners turned about its centre.
TEST(MarkerCornerRefinement, LinesUseBothCornersOfEverySide) {
  for (double side : {34.0, 58.0})
    for (double degrees : {7.0, 24.0, 41.0, 62.0, 83.0}) {
      SCOPED_TRACE(testing::Message() << "side " << side << " angle " << degrees);
      aruco::MarkerCandidate listed = blurredSquare(side, degrees);
      ASSERT_EQ(listed.size(), 4u);
      aruco::MarkerCandidate reversed = listed;
      reversed.assign({listed[0], listed[3], listed[2], listed[1]});
      MarkerDetector::refineCornersByLines(listed, cv::Mat(), cv::Mat());
      MarkerDetector::refineCornersByLines(reversed, cv::Mat(), cv::Mat());
      expectCorners({reversed[0], reversed[3], reversed[2], reversed[1]}, listed, 1e-3f);
    }
}

TEST(MarkerCornerRefinement, LinesWithDistortionReturnDistortedCorners) {
  // A straight square seen through a distorting camera: its traced outline
  // is bent, the undistorted sides are straight, and the corners come back in
  // the distorted image.
  const cv::Mat K = (cv::Mat_<double>(3, 3) << 400, 0, 160, 0, 400, 120, 0, 0, 1);
  const cv::Mat D = (cv::Mat_<double>(5, 1) << -0.3, 0.1, 0, 0, 0);
  const float s = 0.25f;
  const cv::Mat zero = cv::Mat::zeros(3, 1, CV_64F);
  std::vector<cv::Point2f> truth;
  cv::projectPoints(std::vector<cv::Point3f>{{-s, -s, 1}, {s, -s, 1}, {s, s, 1}, {-s, s, 1}}, zero, zero, K, D, truth);

  // The bent square filled (the pixels whose centre lies inside) and traced as
  // the detector traces a marker's region; the candidate's corners are the
  // traced pixels nearest to the true corners.
  std::vector<cv::Point2f> centres, rays;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) centres.emplace_back(float(x), float(y));
  cv::undistortPoints(centres, rays, K, D);
  cv::Mat region(240, 320, CV_8UC1, cv::Scalar(0));
  for (std::size_t i = 0; i < rays.size(); ++i)
    if (std::fabs(rays[i].x) < s && std::fabs(rays[i].y) < s) region.at<uint8_t>(int(i / 320), int(i % 320)) = 255;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(region, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  ASSERT_EQ(contours.size(), 1u);
  aruco::MarkerCandidate c;
  c.contour = contours[0];
  for (int k = 0; k < 4; ++k) {
    cv::Point best = c.contour[0];
    for (const cv::Point& q : c.contour)
      if (cv::norm(cv::Point2f(q) - truth[k]) < cv::norm(cv::Point2f(best) - truth[k])) best = q;
    c.emplace_back(float(best.x), float(best.y));
  }
  MarkerDetector::refineCornersByLines(c, K, D);
  expectCorners(c, truth, 0.25f);
}

TEST(MarkerCornerRefinement, LockedCornersFallBackAndFindHarrisMaxima) {
  // A flat region has no positive response: the corner goes to (x0 - 1, y0 - 1).
  const cv::Mat flat(100, 100, CV_8UC1, cv::Scalar(128));
  std::vector<cv::Point2f> corners = {{20.5f, 30.7f}};
  MarkerDetector::lockCornersToHarrisMaxima(corners, flat, 5);
  EXPECT_EQ(corners[0], cv::Point2f(14, 24));

  // Near a black square's corner the strongest response is at the corner.
  cv::Mat grey(100, 100, CV_8UC1, cv::Scalar(255));
  grey(cv::Rect(40, 40, 40, 40)).setTo(0);
  for (int window : {4, 7}) {
    SCOPED_TRACE(window);
    corners = {{42.0f, 43.0f}};
    MarkerDetector::lockCornersToHarrisMaxima(corners, grey, window);
    EXPECT_LT(cv::norm(corners[0] - cv::Point2f(39.5f, 39.5f)), 2.5);
  }
}

TEST(MarkerCornerRefinement, GradientRefinerStepsAndLimits) {
  // A dark wedge of two straight edges: the step goes to where they meet.
  auto wedge = [](cv::Point apex) {
    cv::Mat grey(100, 200, CV_8UC1, cv::Scalar(255));
    const std::vector<cv::Point> triangle = {apex, {0, 40}, {0, 60}};
    cv::fillConvexPoly(grey, triangle, cv::Scalar(0), cv::LINE_AA);
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 1.0);
    return grey;
  };
  aruco::GradientCornerRefiner refiner;
  std::vector<cv::Point2f> corners = {{60, 50}};
  refiner.refine(wedge({64, 50}), corners);
  EXPECT_NEAR(corners[0].x, 64, 2.5);
  EXPECT_NEAR(corners[0].y, 50, 0.5);

  // Edges that meet 40 pixels away: the step would move more than the 15
  // pixel window, so the corner stays; corners outside the image are not
  // touched at all.
  corners = {{60, 50}, {-1, 50}, {60, 101}};
  refiner.refine(wedge({100, 50}), corners);
  EXPECT_EQ(corners[0], cv::Point2f(60, 50));
  EXPECT_EQ(corners[1], cv::Point2f(-1, 50));
  EXPECT_EQ(corners[2], cv::Point2f(60, 101));

  refiner.checkCriteria();
  EXPECT_EQ(refiner.iterationLimit, 1);
  EXPECT_EQ(refiner.squaredEpsilon, 0.1 * 0.1);
  refiner.criteriaType = 9;
  refiner.checkCriteria();
  EXPECT_EQ(refiner.criteriaType, 3);
  EXPECT_EQ(refiner.criteriaCount, 1);
  refiner.makeMask();
  EXPECT_FLOAT_EQ(refiner.mask.at<float>(7, 7), 1.0f);
  EXPECT_FLOAT_EQ(refiner.mask.at<float>(7, 0), static_cast<float>(std::exp(-49.0 / 225.0)));
  EXPECT_EQ(aruco::GradientCornerRefiner::squaredDistance({0, 0}, {3, 4}), 25.0);
}

}  // namespace
