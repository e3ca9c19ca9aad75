// The direct ellipse fit of a contour: independent of where the points lie in
// the image, false for point sets no ellipse fits, and in agreement with
// OpenCV's direct fit on noisy points.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Geometry/KRVCircle.h"
#include "Geometry/KRVContour.h"

using namespace KRV;

namespace {

constexpr double kPi = 3.141592653589793;

struct EllipseShape {
  double cx, cy, a, b, angle;  // semi-axes, angle of the a axis in the image
};

// `count` points on the ellipse from parameter `from` to `to` (radians),
// each moved by Gaussian noise of `sigma` in x and y.
Contour sampled(const EllipseShape& e, int count, double from, double to, double sigma = 0.0, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, sigma > 0 ? sigma : 1.0);
  Contour contour;
  for (int i = 0; i < count; ++i) {
    const double t = from + (to - from) * i / count;
    const double u = e.a * std::cos(t), v = e.b * std::sin(t);
    double x = e.cx + u * std::cos(e.angle) - v * std::sin(e.angle);
    double y = e.cy + u * std::sin(e.angle) + v * std::cos(e.angle);
    if (sigma > 0) {
      x += noise(random);
      y += noise(random);
    }
    contour.getCoordinates().push_back({x, y});
  }
  return contour;
}

// The conic (A..F of the points (x, −y)) at an image point.
double conicAt(const double* c, double x, double y) {
  const double v = -y;
  return c[0] * x * x + c[1] * x * v + c[2] * v * v + c[3] * x + c[4] * v + c[5];
}

// Angles of an ellipse axis are equal up to a half turn.
double axisAngleDifference(double first, double second) { return std::fabs(std::sin(first - second)); }

}  // namespace

TEST(EllipseFit, ExactPointsGiveTheSameEllipseWhereverTheyLie) {
  const EllipseShape centred{0, 0, 25, 12, 50 * kPi / 180};
  Ellipse reference;
  ASSERT_TRUE(sampled(centred, 100, 0, 2 * kPi).fitEllipse(reference, nullptr));
  EXPECT_NEAR(reference.getAxisA(), 25, 1e-9);
  EXPECT_NEAR(reference.getAxisB(), 12, 1e-9);
  // The angle is that of the points (x, −y).
  EXPECT_LT(axisAngleDifference(-reference.getAngle(), centred.angle), 1e-9);

  const struct {
    double x, y;
  } offsets[] = {{1500, 900}, {-3000, 2500}, {20000, 15000}, {0.5, -0.25}};
  for (const auto& offset : offsets) {
    SCOPED_TRACE(testing::Message() << "centre (" << offset.x << ", " << offset.y << ")");
    EllipseShape shifted = centred;
    shifted.cx = offset.x;
    shifted.cy = offset.y;
    const Contour contour = sampled(shifted, 100, 0, 2 * kPi);
    Ellipse fitted;
    double conic[6] = {};
    ASSERT_TRUE(contour.fitEllipse(fitted, conic));
    EXPECT_NEAR(fitted.getCenterX() - offset.x, reference.getCenterX(), 1e-6);
    EXPECT_NEAR(fitted.getCenterY() - offset.y, reference.getCenterY(), 1e-6);
    EXPECT_NEAR(fitted.getAxisA(), reference.getAxisA(), 1e-6);
    EXPECT_NEAR(fitted.getAxisB(), reference.getAxisB(), 1e-6);
    EXPECT_LT(axisAngleDifference(fitted.getAngle(), reference.getAngle()), 1e-6);
    // The conic holds for the image points: its value over its gradient is the
    // distance from the curve to first order.
    for (const auto& p : contour.getCoordinates()) {
      const double x = p[0], v = -p[1];
      const double gx = 2 * conic[0] * x + conic[1] * v + conic[3];
      const double gv = conic[1] * x + 2 * conic[2] * v + conic[4];
      EXPECT_LT(std::fabs(conicAt(conic, p[0], p[1])) / std::hypot(gx, gv), 1e-6);
    }
  }
}

TEST(EllipseFit, PointsNoEllipseFitsAreRefused) {
  Contour nearlyCollinear;
  for (const auto& p : {std::vector<double>{-6, 7}, {8, -8}, {-4, 4}, {7, -7}, {10, -9}})
    nearlyCollinear.getCoordinates().push_back(p);
  Ellipse fitted(1, 2, 3, 4, 5);
  double conic[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_FALSE(nearlyCollinear.fitEllipse(fitted, conic));
  EXPECT_EQ(fitted.getCoordinates()[0], std::vector<double>(5, 0.0));
  EXPECT_EQ(conic[0], 9.0);
}

// OpenCV's direct fit (Fitzgibbon's constraint, solved in its own way) on the
// same float points; both minimise the same algebraic distance.
TEST(EllipseFit, NoisyPointsAgreeWithOpenCVsDirectFit) {
  const struct {
    EllipseShape shape;
    double from, to, sigma;
  } cases[] = {
      {{320, 240, 80, 30, 0.3}, 0, 2 * kPi, 0.5},
      {{1500, 900, 25, 12, 50 * kPi / 180}, 0, 2 * kPi, 0.3},
      {{1800, 1100, 200, 150, -1.0}, 0, kPi, 1.0},
      {{60, 4000, 40, 39, 2.0}, 0.5, 4.0, 0.2},
  };
  unsigned seed = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "centre (" << c.shape.cx << ", " << c.shape.cy << ")");
    Contour noisy = sampled(c.shape, 120, c.from, c.to, c.sigma, seed++);
    std::vector<cv::Point2f> points;
    for (auto& p : noisy.getCoordinates()) {
      points.emplace_back(static_cast<float>(p[0]), static_cast<float>(p[1]));
      p = {points.back().x, points.back().y};  // both fits see the same points
    }
    const cv::RotatedRect expected = cv::fitEllipseDirect(points);
    Ellipse fitted;
    ASSERT_TRUE(noisy.fitEllipse(fitted, nullptr));
    const double scale = std::max(expected.size.width, expected.size.height);
    EXPECT_NEAR(fitted.getCenterX(), expected.center.x, 1e-5 * scale + 1e-4 * std::fabs(expected.center.x));
    EXPECT_NEAR(fitted.getCenterY(), expected.center.y, 1e-5 * scale + 1e-4 * std::fabs(expected.center.y));
    const double major = std::max(expected.size.width, expected.size.height) / 2;
    const double minor = std::min(expected.size.width, expected.size.height) / 2;
    EXPECT_NEAR(std::max(fitted.getAxisA(), fitted.getAxisB()), major, 1e-4 * major);
    EXPECT_NEAR(std::min(fitted.getAxisA(), fitted.getAxisB()), minor, 1e-4 * major);
    const double majorAngle =
        (expected.size.width >= expected.size.height ? expected.angle : expected.angle + 90.0) * kPi / 180.0;
    EXPECT_GE(fitted.getAxisA(), fitted.getAxisB());
    EXPECT_LT(axisAngleDifference(-fitted.getAngle(), majorAngle), 1e-4);
  }
}
