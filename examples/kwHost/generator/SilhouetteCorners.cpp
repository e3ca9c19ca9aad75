#include "SilhouetteCorners.h"

#include <cmath>
#include <cstdio>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "DemoScenario.h"

namespace KRV::Demo {

namespace {

// Silhouette edges shorter than this are not fitted.
constexpr double kMinEdge = 12.0;
// Samples of one straight edge lie this close to its fitted line.
constexpr double kMaxResidual = 0.3;
// Samples keep this far from an edge's ends, where the neighbouring edge starts.
constexpr double kEndMargin = 4.0;
// Corners this close to the image border are where the image cuts the box.
constexpr double kBorderMargin = 3.0;
// Where the outline turns by less than this, the two edges' intersection
// moves along them with the smallest error of their directions: such corners
// are neither measured nor required.
constexpr double kMinTurn = 25.0 * M_PI / 180.0;

double turnAngle(const cv::Point2d& u, const cv::Point2d& v) {
  return std::abs(std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y));
}

bool nearBorder(const cv::Point2d& p, const cv::Size& size, double margin) {
  return p.x < margin || p.y < margin || p.x > size.width - margin || p.y > size.height - margin;
}

/// Sub-pixel crossings of one straight silhouette edge from a to b (pixel-area
/// coordinates): along each row (or column, for a flat edge) the covered
/// fraction summed over a window around the edge is the distance of the edge
/// from the window's inside end, exact for a straight edge.
std::vector<cv::Point2f> edgeSamples(const cv::Mat& coverage, cv::Point2d a, cv::Point2d b) {
  std::vector<cv::Point2f> samples;
  const bool steep = std::abs(b.y - a.y) >= std::abs(b.x - a.x);
  if (!steep) {
    std::swap(a.x, a.y);
    std::swap(b.x, b.y);
  }
  // In the swapped frame the edge runs along "rows" r with positions x(r).
  const int rows = steep ? coverage.rows : coverage.cols;
  const int cols = steep ? coverage.cols : coverage.rows;
  const auto at = [&](int r, int c) {
    return steep ? coverage.at<uint8_t>(r, c) / 255.0 : coverage.at<uint8_t>(c, r) / 255.0;
  };
  const double r0 = std::min(a.y, b.y) + kEndMargin, r1 = std::max(a.y, b.y) - kEndMargin;
  for (int r = int(std::ceil(r0)); r + 1 <= int(std::floor(r1)); ++r) {
    if (r < 0 || r >= rows) continue;
    const double centre = r + 0.5;
    const double x = a.x + (b.x - a.x) * (centre - a.y) / (b.y - a.y);
    const int c0 = int(std::floor(x)) - 3, c1 = int(std::floor(x)) + 4;
    if (c0 < 0 || c1 > cols) continue;
    const double first = at(r, c0), last = at(r, c1 - 1);
    // The window must hold exactly one transition.
    if (!((first < 0.02 && last > 0.98) || (first > 0.98 && last < 0.02))) continue;
    double covered = 0.0;
    for (int c = c0; c < c1; ++c) covered += at(r, c);
    const double edge = last > first ? c1 - covered : c0 + covered;
    samples.push_back(steep ? cv::Point2f(float(edge), float(centre)) : cv::Point2f(float(centre), float(edge)));
  }
  return samples;
}

struct Line {
  cv::Point2d point, direction;
  bool valid = false;
  /// Where the image cuts the box; other edges that cannot be fitted are
  /// short, such as the rounded tip of a corner, and bridged by their neighbours.
  bool alongBorder = false;
};

bool intersect(const Line& l, const Line& m, cv::Point2d& result) {
  const double det = l.direction.x * m.direction.y - l.direction.y * m.direction.x;
  if (std::abs(det) < 1e-3) return false;  // nearly parallel: no corner
  const cv::Point2d d = m.point - l.point;
  const double s = (d.x * m.direction.y - d.y * m.direction.x) / det;
  result = l.point + s * l.direction;
  return true;
}

}  // namespace

std::vector<cv::Point2d> measureSilhouetteCorners(const cv::Mat& coverage) {
  std::vector<cv::Point2d> corners;
  cv::Mat mask = coverage >= 128;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  if (contours.empty()) return corners;
  std::size_t largest = 0;
  for (std::size_t k = 1; k < contours.size(); ++k)
    if (cv::contourArea(contours[k]) > cv::contourArea(contours[largest])) largest = k;
  std::vector<cv::Point> hull, polygon;
  cv::convexHull(contours[largest], hull);
  cv::approxPolyDP(hull, polygon, 2.0, true);
  if (polygon.size() < 3) return corners;

  // Contour points are pixel centres; the edges are fitted in pixel-area
  // coordinates, where pixel (i, j) covers [i, i + 1] x [j, j + 1]. A corner
  // with a small turn can hide inside a polygon edge: an edge whose samples
  // leave its fitted line is split at the sample farthest from its chord.
  std::vector<cv::Point2d> vertices;
  for (const cv::Point& p : polygon) vertices.push_back(cv::Point2d(p) + cv::Point2d(0.5, 0.5));
  std::vector<Line> lines;
  for (std::size_t k = 0; k < vertices.size() && vertices.size() < 32;) {
    const cv::Point2d a = vertices[k], b = vertices[(k + 1) % vertices.size()];
    Line line;
    line.alongBorder = nearBorder(a, coverage.size(), 2.0) && nearBorder(b, coverage.size(), 2.0);
    const std::vector<cv::Point2f> samples = cv::norm(b - a) < kMinEdge ? std::vector<cv::Point2f>()
                                                                         : edgeSamples(coverage, a, b);
    if (samples.size() >= 6) {
      cv::Vec4f fitted;
      cv::fitLine(samples, fitted, cv::DIST_L2, 0, 0.01, 0.01);
      line = {{fitted[2], fitted[3]}, {fitted[0], fitted[1]}, true};
      const cv::Point2d chord = (b - a) / cv::norm(b - a);
      std::size_t farthest = 0;
      double residual = 0.0, distance = 0.0;
      for (std::size_t j = 0; j < samples.size(); ++j) {
        const cv::Point2d d = cv::Point2d(samples[j]) - line.point, e = cv::Point2d(samples[j]) - a;
        residual = std::max(residual, std::abs(d.x * line.direction.y - d.y * line.direction.x));
        const double fromChord = std::abs(e.x * chord.y - e.y * chord.x);
        if (fromChord > distance) distance = fromChord, farthest = j;
      }
      if (residual > kMaxResidual) {
        vertices.insert(vertices.begin() + std::ptrdiff_t(k + 1), cv::Point2d(samples[farthest]));
        continue;
      }
    }
    lines.push_back(line);
    ++k;
  }
  const std::size_t n = lines.size();
  if (n != vertices.size()) return corners;
  // A corner joins each fitted edge to the next fitted one across short
  // edges; an edge along the image border ends the outline there.
  for (std::size_t k = 0; k < n; ++k) {
    const Line& before = lines[k];
    std::size_t next = (k + 1) % n;
    while (next != k && !lines[next].valid && !lines[next].alongBorder) next = (next + 1) % n;
    const Line& after = lines[next];
    if (next == k || !before.valid || !after.valid) continue;
    const double turn = turnAngle(before.direction, after.direction);
    if (std::min(turn, M_PI - turn) < kMinTurn) continue;
    cv::Point2d corner;
    if (!intersect(before, after, corner)) continue;
    if (nearBorder(corner, coverage.size(), kBorderMargin)) continue;
    corners.push_back(corner - cv::Point2d(0.5, 0.5));
  }
  return corners;
}

std::vector<cv::Point2d> projectBoxCorners(const Pose& pose) {
  std::vector<cv::Point3d> objectPoints;
  for (const Eigen::Vector3d& c : boxCorners()) objectPoints.emplace_back(c.x(), c.y(), c.z());
  const Eigen::AngleAxisd axisAngle(pose.q);
  const Eigen::Vector3d r = axisAngle.axis() * axisAngle.angle();
  const cv::Mat rvec = (cv::Mat_<double>(3, 1) << r.x(), r.y(), r.z());
  const cv::Mat tvec = (cv::Mat_<double>(3, 1) << pose.t.x(), pose.t.y(), pose.t.z());
  const cv::Mat K = (cv::Mat_<double>(3, 3) << kFocal, 0, kCx - 0.5, 0, kFocal, kCy - 0.5, 0, 0, 1);
  std::vector<cv::Point2d> imagePoints;
  cv::projectPoints(objectPoints, rvec, tvec, K, cv::noArray(), imagePoints);
  return imagePoints;
}

CornerComparison compareSilhouetteCorners(const cv::Mat& coverage, const Pose& pose, double limit) {
  CornerComparison result;
  const std::vector<cv::Point2d> projected = projectBoxCorners(pose);
  const std::vector<cv::Point2d> measured = measureSilhouetteCorners(coverage);
  char text[256];
  for (const cv::Point2d& m : measured) {
    double nearest = 1e9;
    for (const cv::Point2d& p : projected) nearest = std::min(nearest, cv::norm(m - p));
    ++result.measured;
    result.largestDeviation = std::max(result.largestDeviation, nearest);
    if (nearest > limit && result.failure.empty()) {
      std::snprintf(text, sizeof text, "silhouette corner (%.2f, %.2f) is %.2f px from every projected corner", m.x,
                    m.y, nearest);
      result.failure = text;
    }
  }
  // Every sharp corner of the projected outline away from the border must
  // have been measured, so that a render missing the box cannot pass.
  std::vector<cv::Point2f> points(projected.begin(), projected.end()), hull;
  std::array<bool, 8> inFront;
  projectCorners(pose, &inFront);
  // Only where the whole box is in view: at the border a visible stretch of
  // an edge may be too short to measure.
  for (std::size_t k = 0; k < 8; ++k)
    if (!inFront[k] || nearBorder(projected[k] + cv::Point2d(0.5, 0.5), coverage.size(), 2 * kBorderMargin))
      return result;
  cv::convexHull(points, hull);
  const std::size_t n = hull.size();
  for (std::size_t k = 0; k < n && result.failure.empty(); ++k) {
    const cv::Point2d p = hull[k], before = hull[(k + n - 1) % n], after = hull[(k + 1) % n];
    const cv::Point2d u = p - before, v = after - p;
    if (cv::norm(u) < 2 * kMinEdge || cv::norm(v) < 2 * kMinEdge || turnAngle(u, v) < kMinTurn) continue;
    bool found = false;
    for (const cv::Point2d& m : measured) found = found || cv::norm(m - p) <= limit;
    if (!found) {
      std::snprintf(text, sizeof text, "projected corner (%.2f, %.2f) has no silhouette corner", p.x, p.y);
      result.failure = text;
    }
  }
  return result;
}

}  // namespace KRV::Demo
