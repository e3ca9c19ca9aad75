// Corner refinement of the marker detector: line fits on the contour
// (LINES, on the outline of the contour's pixels), the locked-corner Harris
// search and the gradient refiner (HARRIS).

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "aruco/markerdetector.h"
#include "aruco/truncation.h"

namespace aruco {

void MarkerDetector::refineCornersByLines(MarkerCandidate& candidate, const cv::Mat& camMatrix,
                                          const cv::Mat& distCoeff) {
  const std::vector<cv::Point>& contour = candidate.contour;
  if (candidate.size() != 4 || contour.empty()) return;
  const int length = static_cast<int>(contour.size());

  // Contour index of each corner; a later equal point wins.
  int index[4] = {0, 0, 0, 0};
  for (int j = 0; j < length; ++j) {
    const cv::Point2f p(static_cast<float>(contour[j].x), static_cast<float>(contour[j].y));
    for (int k = 0; k < 4; ++k)
      if (p.x == candidate[k].x && p.y == candidate[k].y) index[k] = j;
  }
  const int i0 = index[0], i1 = index[1], i2 = index[2];
  const int direction = ((i0 < i1 && (i1 < i2 || i2 < i0)) || (i1 < i2 && i2 < i0)) ? 1 : -1;

  std::vector<cv::Point2f> points(contour.begin(), contour.end());
  const bool distorted = !camMatrix.empty() && !distCoeff.empty();
  if (distorted) cv::undistortPoints(points, points, camMatrix, distCoeff, cv::noArray(), camMatrix);

  // Each side holds the contour points from its start corner up to and
  // including its end corner. A side holding only one of its two corners
  // would be pulled towards the rounded, inset corner pixels at that end
  // alone: every side would tilt the same way round the contour, and every
  // marker would come out turned about its normal (by about 0.06 degrees on
  // blurred renders) in the direction the contour runs.
  std::vector<cv::Point2f> side[4];
  for (int l = 0; l < 4; ++l) {
    const int end = index[(l + 1) % 4];
    int j = index[l];
    if (j == end) continue;
    while (true) {
      if (j >= length) j = 0;
      if (j < 0) j = length - 1;
      side[l].push_back(points[j]);
      if (j == end) break;
      j += direction;
    }
  }
  // Corners off the contour, or two corners at one index, leave a side
  // without points and no line to fit; such a candidate keeps its corners.
  for (const auto& s : side)
    if (s.empty()) return;

  cv::Point3f lines[4];
  for (int l = 0; l < 4; ++l) fitLine2D(side[l], lines[l]);
  // The contour lists the border pixels of the marker's dark region (those
  // with a light 4-neighbour) by their centres, which lie inside the printed
  // edge. For an edge with unit normal n, a border pixel's centre lies
  // between 0 and max(|nx|, |ny|) inside it, evenly spread as the edge
  // passes the pixel grid: half a pixel on average for an edge along a pixel
  // row, 0.35 px for a diagonal one. Each side line moves outwards, away
  // from the candidate's centre, by that mean, so that the corners are those
  // of the printed outline (otherwise every marker measures about one pixel
  // too small, and a fixed half pixel makes turned markers too large).
  const cv::Point2f centre = 0.25f * (candidate[0] + candidate[1] + candidate[2] + candidate[3]);
  for (cv::Point3f& line : lines) {
    const float atCentre = line.x * centre.x + line.y * centre.y + line.z;
    line.z += (atCentre > 0 ? 0.5f : -0.5f) * std::max(std::fabs(line.x), std::fabs(line.y));
  }
  std::vector<cv::Point2f> corners(4);
  for (int k = 0; k < 4; ++k) corners[k] = intersectLines(lines[(k + 3) % 4], lines[k]);
  if (distorted) redistortPoints(corners, corners, camMatrix, distCoeff);
  for (int k = 0; k < 4; ++k) candidate[k] = corners[k];
}

void MarkerDetector::fitLine2D(const std::vector<cv::Point2f>& points, cv::Point3f& line) {
  float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  for (const cv::Point2f& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const int n = static_cast<int>(points.size());
  const bool alongX = maxX - minX > maxY - minY;
  cv::Mat A(n, 2, CV_32FC1), b(n, 1, CV_32FC1), x;
  for (int i = 0; i < n; ++i) {
    A.at<float>(i, 0) = alongX ? points[i].x : points[i].y;
    A.at<float>(i, 1) = 1;
    b.at<float>(i) = alongX ? points[i].y : points[i].x;
  }
  cv::solve(A, b, x, cv::DECOMP_SVD);
  const float m = x.at<float>(0), q = x.at<float>(1);
  line = alongX ? cv::Point3f(m, -1, q) : cv::Point3f(-1, m, q);
}

cv::Point2f MarkerDetector::intersectLines(const cv::Point3f& a, const cv::Point3f& b) {
  const cv::Matx22f A(a.x, a.y, b.x, b.y);
  const cv::Matx21f rhs(-a.z, -b.z);
  cv::Matx21f x;
  cv::solve(A, rhs, x, cv::DECOMP_SVD);
  return {x(0), x(1)};
}

void MarkerDetector::redistortPoints(std::vector<cv::Point2f> in, std::vector<cv::Point2f>& out,
                                     const cv::Mat& camMatrix, const cv::Mat& distCoeff) {
  cv::Mat K;
  camMatrix.convertTo(K, CV_32F);
  const float fx = K.at<float>(0, 0), fy = K.at<float>(1, 1), cx = K.at<float>(0, 2), cy = K.at<float>(1, 2);
  std::vector<cv::Point3f> rays;
  rays.reserve(in.size());
  for (const cv::Point2f& p : in) rays.emplace_back((p.x - cx) / fx, (p.y - cy) / fy, 1.0f);
  const cv::Mat zero = cv::Mat::zeros(3, 1, CV_32FC1);
  cv::projectPoints(rays, zero, zero, camMatrix, distCoeff, out, cv::noArray(), 0);
}

void MarkerDetector::lockCornersToHarrisMaxima(std::vector<cv::Point2f>& corners, const cv::Mat& grey,
                                               int halfWindow) {
  for (cv::Point2f& corner : corners) {
    const int x0 = std::max(0, truncateToInt(static_cast<double>(corner.x) - halfWindow));
    const int y0 = std::max(0, truncateToInt(static_cast<double>(corner.y) - halfWindow));
    const int x1 = std::min(grey.cols, truncateToInt(static_cast<double>(corner.x) + halfWindow));
    const int y1 = std::min(grey.rows, truncateToInt(static_cast<double>(corner.y) + halfWindow));
    const cv::Mat region = grey(cv::Range(y0, y1), cv::Range(x0, x1));

    cv::Mat H, I;
    cv::cornerHarris(region, H, 3, 3, 0.04);
    cv::integral(H, I, CV_64F);
    // Sums of 4x4 blocks smooth the response; the outer band stays raw.
    if (H.rows > 8 && H.cols > 8)
      for (int y = 4; y < H.rows - 4; ++y)
        for (int x = 4; x < H.cols - 4; ++x)
          H.at<float>(y, x) = static_cast<float>(I.at<double>(y + 4, x + 4) - I.at<double>(y + 4, x) -
                                                 I.at<double>(y, x + 4) + I.at<double>(y, x));

    const int ch = H.cols / 2, rh = H.rows / 2;
    cv::Point best(-1, -1);
    float bestValue = 0;
    for (int y = 0; y < H.rows; ++y)
      for (int x = 0; x < H.cols; ++x) {
        const float weight =
            1.0f - static_cast<float>(std::abs(ch - x) + std::abs(rh - y)) / static_cast<float>(rh + ch);
        const float value = H.at<float>(y, x) * weight;
        if (value > bestValue) {
          bestValue = value;
          best = cv::Point(x, y);
        }
      }
    corner = cv::Point2f(static_cast<float>(best.x + x0), static_cast<float>(best.y + y0));
  }
}

void MarkerDetector::refineCornersByGradient(const cv::Mat& grey, std::vector<cv::Point2f>& corners) {
  GradientCornerRefiner refiner;
  refiner.refine(grey, corners);
}

void GradientCornerRefiner::checkCriteria() {
  switch (criteriaType) {
    case 3:
      break;
    case 2:
      criteriaCount = 1;
      break;
    case 1:
      criteriaEpsilon = 0;
      break;
    default:
      criteriaType = 3;
      criteriaCount = 1;
      criteriaEpsilon = 0.1;
      break;
  }
  const double epsilon = std::max(criteriaEpsilon, 0.0);
  squaredEpsilon = epsilon * epsilon;
  // One update step per corner, whatever the criteria.
  iterationLimit = 1;
}

void GradientCornerRefiner::makeMask() {
  const int s = windowSize;
  std::vector<float> g(s);
  for (int k = 0; k < s; ++k) {
    const double d = k - s / 2;
    g[k] = static_cast<float>(std::exp(-(d * d) / (static_cast<double>(s) * s)));
  }
  mask.create(s, s, CV_32FC1);
  for (int i = 0; i < s; ++i)
    for (int j = 0; j < s; ++j) mask.at<float>(i, j) = g[j] * g[i];
}

double GradientCornerRefiner::squaredDistance(const cv::Point2f& a, const cv::Point2f& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return static_cast<double>(dx * dx + dy * dy);
}

void GradientCornerRefiner::refine(const cv::Mat& image, std::vector<cv::Point2f>& corners) {
  if (!enabled) return;
  checkCriteria();
  makeMask();
  const int half = apertureSize / 2;
  const int S = windowSize + 2 * half;
  const double detBound = 4.930380657631324e-32;
  cv::Mat patch, gx, gy;
  for (cv::Point2f& corner : corners) {
    if (!(corner.x >= 0 && corner.x <= image.cols && corner.y >= 0 && corner.y <= image.rows)) continue;
    const cv::Point2f start = corner;
    cv::Point2f position = corner;
    for (int iteration = 0; iteration < iterationLimit; ++iteration) {
      cv::getRectSubPix(image, cv::Size(S, S), position, patch, image.depth());
      cv::Sobel(patch, gx, CV_32F, 1, 0, apertureSize, 1, 0);
      cv::Sobel(patch, gy, CV_32F, 0, 1, apertureSize, 1, 0);
      double a = 0, b = 0, c = 0, bb1 = 0, bb2 = 0;
      for (int r = half; r <= windowSize; ++r)
        for (int q = half; q <= windowSize; ++q) {
          const double m = mask.at<float>(r - half, q - half);
          const double px = (q - half) - windowSize / 2;
          const double py = (r - half) - windowSize / 2;
          const float x = gx.at<float>(r, q), y = gy.at<float>(r, q);
          const float xx = x * x, xy = x * y, yy = y * y;
          a += m * xx;
          b += m * xy;
          c += m * yy;
          bb1 += m * (xx * px + xy * py);
          bb2 += m * (xy * px + yy * py);
        }
      const double det = a * c - b * b;
      if (std::fabs(det) > detBound)
        position = cv::Point2f(static_cast<float>(position.x + (c * bb1 - b * bb2) / det),
                               static_cast<float>(position.y + (a * bb2 - b * bb1) / det));
    }
    if (std::fabs(position.x - start.x) > windowSize || std::fabs(position.y - start.y) > windowSize) continue;
    corner = position;
  }
}

}  // namespace aruco
