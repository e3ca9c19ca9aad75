/*
 * Runs the whole detection of square markers on one image and holds its settings. detect makes one
 * or more binary images, has findCandidates extract quadrilaterals, warps each to a small square
 * and asks the id reader for an id. Accepted candidates are rotated into the code's own corner
 * order and refined, then filtered for repeated ids and closeness to the border, and finally given
 * poses. The grey image, the middle binary image and the rejected outlines stay in the detector
 * after a run, so one detector should not run two detections at once.
 */
#include "aruco/markerdetector.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "aruco/arucoerror.h"
#include "aruco/arucofidmarkers.h"
#include "aruco/truncation.h"

namespace aruco {

namespace {

const char* const kUnit = "Source/Interfaces/OpenCV/aruco/markerdetector";

// Compacts in place and keeps the order of the remaining items. With flags 0, 1, 0 the third item
// moves to slot 1 and the size becomes 2. flagged needs an entry for each item.
template <typename T>
void removeFlagged(std::vector<T>& items, const std::vector<bool>& flagged) {
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (!flagged[i]) {
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
  items.resize(kept);
}

}  // namespace

MarkerDetector::MarkerDetector() : markerIdReader(&FiducidalMarkers::getMarkerId) {}

// The limits are fractions of the larger image side. The negated tests also refuse NaN, and
// nothing is stored until all checks pass, so a refused call keeps both old limits.
void MarkerDetector::setMinMaxSize(float min, float max) {
  if (!(min > 0 && min <= 1))
    throwError(1, " min parameter out of range", "MarkerDetector::setMinMaxSize", kUnit);
  if (!(max > 0 && max <= 1))
    throwError(1, " max parameter out of range", "MarkerDetector::setMinMaxSize", kUnit);
  if (min > max) throwError(1, " min>max", "MarkerDetector::setMinMaxSize", kUnit);
  minSize = min;
  maxSize = max;
}

void MarkerDetector::setWarpSize(int size) {
  if (size < 10) throwError(1, " invalid canonical image size", "MarkerDetector::setWarpSize", kUnit);
  warpSize = size;
}

// Negative levels act as 0 and levels from 4 up act as 2, so 7 selects a warp size of 28 without
// refinement. Level 3 is stored but leaves both settings as they are.
void MarkerDetector::setSpeedPreset(int level) {
  if (level < 0) level = 0;
  if (level >= 4) level = 2;
  speed = level;
  switch (level) {
    case 0:
      warpSize = 56;
      cornerMethod = SUBPIX;
      break;
    case 1:
    case 2:
      warpSize = 28;
      cornerMethod = NONE;
      break;
    default:
      break;
  }
}

// Locking only moves corners to a starting point for the subpixel search, so switching it on
// selects that method. Switching it off does not bring back the earlier one.
void MarkerDetector::enableLockedCorners(bool on) {
  lockedCorners = on;
  if (on) cornerMethod = SUBPIX;
}

bool MarkerDetector::warp(const cv::Mat& in, cv::Mat& out, cv::Size size,
                          const std::vector<cv::Point2f>& points) const {
  if (points.size() != 4) throwError(9001, "point.size()!=4", "MarkerDetector::warp", kUnit);
  // The targets run clockwise from the top left, matching the sense findCandidates gives its
  // corners; the opposite sense would show the code mirrored. They are pixel centres, so a size of
  // 56 maps to 0 through 55.
  const cv::Point2f target[4] = {{0, 0},
                                 {static_cast<float>(size.width - 1), 0},
                                 {static_cast<float>(size.width - 1), static_cast<float>(size.height - 1)},
                                 {0, static_cast<float>(size.height - 1)}};
  const cv::Mat M = cv::getPerspectiveTransform(points.data(), target);
  cv::warpPerspective(in, out, M, size, cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  return true;
}

void MarkerDetector::detect(const cv::Mat& input, std::vector<Marker>& detectedMarkers,
                            const CameraParameters& camParams, float markerSizeMeters, bool setYPerpendicular) {
  detect(input, detectedMarkers, camParams.cameraMatrix, camParams.distorsionCoeff, markerSizeMeters,
         setYPerpendicular);
}

void MarkerDetector::detect(const cv::Mat& input, std::vector<Marker>& detectedMarkers, cv::Mat camMatrix,
                            cv::Mat distCoeff, float markerSizeMeters, bool setYPerpendicular) {
  if (input.type() == CV_8UC3)
    cv::cvtColor(input, greyImage, cv::COLOR_BGR2GRAY);
  else
    greyImage = input;
  detectedMarkers.clear();

  // A range that gives no binarisation still binarises once, so that there
  // is a middle image to keep.
  const double binarisations = 2 * thresholdParam1Range + 1;
  const int n = binarisations >= 1 ? truncateToInt(binarisations) : 1;
  std::vector<cv::Mat> thresholded(n);
  for (int i = 0; i < n; ++i)
    thresHold(thresholdMethod, greyImage, thresholded[i], i * thresholdParam1Range + (thresholdParam1 - thresholdParam1Range),
              thresholdParam2);
  thresholdedImage = thresholded[n / 2];

  std::vector<MarkerCandidate> candidates;
  findCandidates(thresholded, candidates);

  // A null reader falls back to the built-in one.
  const MarkerIdReader reader = markerIdReader ? markerIdReader : &FiducidalMarkers::getMarkerId;
  std::vector<Marker> found;
  std::vector<std::vector<cv::Point2f>> rejected;
  for (MarkerCandidate& candidate : candidates) {
    warp(greyImage, canonical_, cv::Size(warpSize, warpSize), candidate);
    int rotations = 0;
    const int id = reader(canonical_, rotations);
    if (id == -1) {
      rejected.emplace_back(candidate.begin(), candidate.end());
      continue;
    }
    // Line refinement has to happen here, while the candidate still carries its contour; the
    // Marker built next takes only the corners.
    if (cornerMethod == LINES) refineCornersByLines(candidate, camMatrix, distCoeff);
    Marker marker(candidate, id);
    // Moves the corner that belongs to the code's own first corner to the front. One rotation
    // gives first = 3, so c0, c1, c2, c3 becomes c3, c0, c1, c2. The outer modulo keeps the offset
    // within 0 to 3 for negative counts too.
    const int first = ((4 - rotations) % 4 + 4) % 4;
    std::rotate(marker.begin(), marker.begin() + first, marker.end());
    found.push_back(std::move(marker));
  }
  detectedMarkers = std::move(found);
  rejectedCandidates = std::move(rejected);

  // Corners of all markers are refined in one batch and written back by position m * 4 + c, so the
  // marker list must not be reordered or filtered in between.
  if (!detectedMarkers.empty() && cornerMethod != NONE && cornerMethod != LINES) {
    std::vector<cv::Point2f> corners;
    corners.reserve(detectedMarkers.size() * 4);
    for (const Marker& marker : detectedMarkers) corners.insert(corners.end(), marker.begin(), marker.end());
    const int window = truncateToInt(thresholdParam1);
    // Locking comes first so that the subpixel search starts from the locked positions. The window
    // is a half size: 7 searches 15 x 15 pixels.
    if (lockedCorners) lockCornersToHarrisMaxima(corners, greyImage, window);
    if (cornerMethod == SUBPIX)
      cv::cornerSubPix(greyImage, corners, cv::Size(window, window), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::MAX_ITER | cv::TermCriteria::EPS, 8, 0.005));
    else if (cornerMethod == HARRIS)
      refineCornersByGradient(greyImage, corners);
    for (size_t m = 0; m < detectedMarkers.size(); ++m)
      for (int c = 0; c < 4; ++c) detectedMarkers[m][c] = corners[m * 4 + c];
  }

  // Sorting by id puts markers with the same id side by side, which the neighbour comparison below
  // relies on.
  std::sort(detectedMarkers.begin(), detectedMarkers.end());

  std::vector<bool> flagged(detectedMarkers.size(), false);
  for (size_t i = 0; i + 1 < detectedMarkers.size(); ++i)
    if (detectedMarkers[i].id == detectedMarkers[i + 1].id && !flagged[i + 1]) {
      // Of two markers with one id the one with the larger perimeter stays; on a tie the later one
      // does.
      if (perimeter(detectedMarkers[i + 1]) < perimeter(detectedMarkers[i]))
        flagged[i + 1] = true;
      else
        flagged[i] = true;
    }

  // The margin is a fraction of each image dimension: 0.125 of 640 columns is 80, so a marker with
  // a corner left of 80 or right of 560 is dropped. The refined corners are the ones tested.
  const int minX = static_cast<int>(input.cols * borderDistance);
  const int minY = static_cast<int>(input.rows * borderDistance);
  for (size_t i = 0; i < detectedMarkers.size(); ++i)
    for (const cv::Point2f& p : detectedMarkers[i])
      if (p.x < minX || p.y < minY || p.x > input.cols - minX || p.y > input.rows - minY) flagged[i] = true;
  removeFlagged(detectedMarkers, flagged);

  // Poses come last so that dropped markers cost no solver run. The condition skips the sizes and
  // empty camera matrices for which calculateExtrinsics would raise an error.
  if (markerSizeMeters > 0 && camMatrix.rows != 0)
    for (Marker& marker : detectedMarkers)
      marker.calculateExtrinsics(markerSizeMeters, camMatrix, distCoeff, setYPerpendicular);
}

// The sum is cut to an integer after each side, so four sides of 10.6 give 40, not 42.4. No points
// give 0, because the loop with its modulo by the size never runs.
int MarkerDetector::perimeter(const std::vector<cv::Point2f>& points) {
  int sum = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const cv::Point2f d = points[i] - points[(i + 1) % points.size()];
    sum = static_cast<int>(sum + std::sqrt(d.x * d.x + d.y * d.y));
  }
  return sum;
}

// Points exactly on the contour do not count as inside, since the test returns 0 for them.
bool MarkerDetector::anyPointInside(const std::vector<cv::Point2f>& contour, const std::vector<cv::Point2f>& points) {
  for (const cv::Point2f& p : points)
    if (cv::pointPolygonTest(contour, p, false) > 0) return true;
  return false;
}

}  // namespace aruco
