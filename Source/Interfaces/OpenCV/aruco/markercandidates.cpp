// Thresholding and candidate search of the marker detector.

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "aruco/arucoerror.h"
#include "aruco/markerdetector.h"
#include "aruco/truncation.h"

namespace aruco {

namespace {

// Names the detector's unit, so errors raised here read as errors of the detector itself.
const char* const kUnit = "Source/Interfaces/OpenCV/aruco/markerdetector";

// Corners of two candidates closer than this at every index are one frame.
constexpr float kDuplicateDistance = 6.0f;
// Quadrilaterals whose shortest side is not longer are no candidates.
constexpr float kMinSide = 10.0f;

// Compares corners index by index, so both candidates must already run in the same rotational
// sense. Corners offset by (3, 4) are 5 apart and count as close, while an offset of (4, 5) is
// about 6.4 and does not. The negated test makes a NaN distance count as not close.
bool allCornersClose(const MarkerCandidate& a, const MarkerCandidate& b) {
  for (int c = 0; c < 4; ++c) {
    const float dx = a[c].x - b[c].x;
    const float dy = a[c].y - b[c].y;
    if (!(std::sqrt(dx * dx + dy * dy) < kDuplicateDistance)) return false;
  }
  return true;
}

// Reads exactly four points, so callers check the polygon's size first.
float shortestSide(const std::vector<cv::Point>& polygon) {
  float shortest = 1e10f;
  for (int j = 0; j < 4; ++j) {
    const cv::Point& p = polygon[j];
    const cv::Point& q = polygon[(j + 1) % 4];
    const float dx = static_cast<float>(p.x - q.x);
    const int dy = p.y - q.y;
    const float d = std::sqrt(dx * dx + static_cast<float>(dy * dy));
    shortest = std::min(shortest, d);
  }
  return shortest;
}

}  // namespace

MarkerCandidate::MarkerCandidate(const MarkerCandidate& other)
    : Marker(other), contour(other.contour), contourIndex(other.contourIndex) {}

// Clones the pose, unlike Marker's assignment, which shares it. That is why the base members are
// copied one by one here instead of through Marker::operator=.
MarkerCandidate& MarkerCandidate::operator=(const MarkerCandidate& other) {
  if (this == &other) return *this;
  std::vector<cv::Point2f>::operator=(other);
  id = other.id;
  markerSize = other.markerSize;
  rvec = other.rvec.clone();
  tvec = other.tvec.clone();
  contour = other.contour;
  contourIndex = other.contourIndex;
  return *this;
}

void MarkerDetector::thresHold(int method, const cv::Mat& grey, cv::Mat& out, double param1, double param2) const {
  // The value -1 stands for the detector's own setting.
  if (param1 == -1) param1 = thresholdParam1;
  if (param2 == -1) param2 = thresholdParam2;
  if (grey.type() != CV_8UC1) throwError(9001, "grey.type()!=CV_8UC1", "MarkerDetector::thresHold", kUnit);
  switch (method) {
    case FIXED_THRES:
      // The inverted output makes dark areas such as a marker's frame nonzero, which is what the
      // contour search traces.
      cv::threshold(grey, out, param1, 255, cv::THRESH_BINARY_INV);
      break;
    case ADPT_THRES: {
      // adaptiveThreshold accepts only odd block sizes above 1. A parameter of 2 becomes 3, 4
      // becomes 5, 4.5 becomes 5 and 7.5 becomes 7.
      double blockSize;
      if (param1 < 3)
        blockSize = 3;
      else if (truncateToInt(param1) % 2 == 0)
        blockSize = truncateToInt(param1 + 1);
      else
        blockSize = param1;
      cv::adaptiveThreshold(grey, out, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV,
                            truncateToInt(blockSize), param2);
      break;
    }
    case CANNY:
      // Both parameters are ignored for this method.
      cv::Canny(grey, out, 10, 220, 3, false);
      break;
    default:
      break;
  }
}

void MarkerDetector::findCandidates(const std::vector<cv::Mat>& thresholded,
                                    std::vector<MarkerCandidate>& candidates) const {
  if (thresholded.empty()) return;
  const float largerSide = static_cast<float>(std::max(thresholded[0].rows, thresholded[0].cols));
  // The limits are perimeters of squares whose side is a fraction of the larger image side. For a
  // 640 x 480 image, minSize 0.125 gives 320 and maxSize 0.5 gives 1280. The first image sets them
  // for the whole list, so the images should share one size.
  const int minLength = truncateToInt(largerSide * minSize * 4.0f);
  const int maxLength = truncateToInt(maxSize * largerSide * 4.0f);

  std::vector<MarkerCandidate> found;
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Point> polygon;
  for (const cv::Mat& image : thresholded) {
    // OpenCV 4's contour search leaves its input unchanged, so the image is
    // searched without a private copy.
    contours.clear();
    // Keeping each contour pixel lets the point count serve as the length in the test below. A
    // diagonal step counts as one, so a tilted square has fewer points than its true perimeter.
    cv::findContours(image, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
    for (size_t i = 0; i < contours.size(); ++i) {
      const std::vector<cv::Point>& contour = contours[i];
      const int n = static_cast<int>(contour.size());
      if (!(minLength < n && n < maxLength)) continue;
      // The tolerance is 5% of the contour length, so 400 points allow a deviation of 20 pixels.
      cv::approxPolyDP(contour, polygon, n * 0.05, true);
      if (polygon.size() != 4 || !cv::isContourConvex(polygon)) continue;
      if (!(shortestSide(polygon) > kMinSide)) continue;
      MarkerCandidate candidate;
      for (const cv::Point& p : polygon) candidate.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
      candidate.contour = contour;
      // The index counts within the contours of one image and may repeat across several images.
      candidate.contourIndex = static_cast<int>(i);
      found.push_back(std::move(candidate));
    }
  }

  // One rotational sense for all candidates.
  std::vector<bool> swapped(found.size(), false);
  // With y pointing down, a positive cross product means clockwise on screen. The corners (0,0),
  // (0,10), (10,10), (10,0) give -100, and swapping corners 1 and 3 makes them clockwise while
  // corner 0 stays first.
  for (size_t i = 0; i < found.size(); ++i) {
    MarkerCandidate& c = found[i];
    const cv::Point2f d1 = c[1] - c[0];
    const cv::Point2f d2 = c[2] - c[0];
    const double o = static_cast<double>(d1.x) * d2.y - static_cast<double>(d1.y) * d2.x;
    if (o < 0) {
      std::swap(c[1], c[3]);
      swapped[i] = true;
    }
  }

  // Inner and outer edge of one frame: the smaller perimeter goes.
  std::vector<bool> remove(found.size(), false);
  // Runs after the swap because the comparison goes by corner index. Candidates from different
  // binarisations are compared too, so one frame found several times is thinned out here. On equal
  // perimeters the earlier candidate goes.
  for (size_t i = 0; i < found.size(); ++i)
    for (size_t j = i + 1; j < found.size(); ++j)
      if (allCornersClose(found[i], found[j])) {
        if (perimeter(found[i]) > perimeter(found[j]))
          remove[j] = true;
        else
          remove[i] = true;
      }

  candidates.reserve(candidates.size() + found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    if (remove[i]) continue;
    candidates.push_back(std::move(found[i]));
    // The contour is reversed to match its swapped corners. The flag is looked up by the index in
    // found, since positions in candidates shift once something is removed.
    if (swapped[i]) std::reverse(candidates.back().contour.begin(), candidates.back().contour.end());
  }
}

void MarkerDetector::findCandidates(const cv::Mat& thresholded,
                                    std::vector<std::vector<cv::Point2f>>& candidates) const {
  std::vector<MarkerCandidate> found;
  findCandidates(std::vector<cv::Mat>{thresholded}, found);
  // Replaces the caller's list, whereas the other overload appends to it. Only the corners are
  // taken over, without contours.
  candidates.resize(found.size());
  for (size_t k = 0; k < found.size(); ++k) candidates[k] = found[k];
}

}  // namespace aruco
