#pragma once

// Finds square fiducial markers (a black frame around a grid of code cells)
// in one image: binarise, collect convex quadrilaterals as candidates, warp
// each into a small canonical image, ask the replaceable id reader for id
// and orientation, refine the accepted corners, drop duplicates and markers
// at the border, and optionally pose each marker.
//
// The SDK's marker detection action and the board detector own one each.
// A detector keeps the images and rejected candidates of its last run, so it
// must not be used by two threads at once. Settings are public fields that
// the owner sets directly; the setters below check their arguments.

#include <vector>

#include <opencv2/core.hpp>

#include "aruco/cameraparameters.h"
#include "aruco/marker.h"

namespace aruco {

/// A quadrilateral found on a contour: its four corners (as a Marker with id
/// -1), the integer contour pixels and the contour's index in its image.
class MarkerCandidate : public Marker {
 public:
  std::vector<cv::Point> contour;
  int contourIndex = -1;

  MarkerCandidate() = default;
  explicit MarkerCandidate(const Marker& corners) : Marker(corners) {}
  /// Copies are deep, pose matrices included.
  MarkerCandidate(const MarkerCandidate& other);
  MarkerCandidate& operator=(const MarkerCandidate& other);
  MarkerCandidate(MarkerCandidate&&) noexcept = default;
  MarkerCandidate& operator=(MarkerCandidate&&) noexcept = default;
};

class MarkerDetector {
 public:
  enum ThresholdMethod { FIXED_THRES = 0, ADPT_THRES = 1, CANNY = 2 };
  enum CornerRefinementMethod { NONE = 0, HARRIS = 1, SUBPIX = 2, LINES = 3 };

  /// Reads a canonical image: the id, or -1 when it is no marker, and the
  /// clockwise quarter turns (0..3) that bring it upright.
  using MarkerIdReader = int (*)(const cv::Mat& canonical, int& nRotations);

  // Settings (set directly by the owner, unchecked).
  int thresholdMethod = ADPT_THRES;
  /// Block size (ADPT_THRES) or threshold (FIXED_THRES); also the half window
  /// of SUBPIX and of the locked-corner search.
  double thresholdParam1 = 7.0;
  /// Constant subtracted by ADPT_THRES.
  double thresholdParam2 = 7.0;
  /// Half the number of further thresholdParam1 values binarised around it.
  double thresholdParam1Range = 0.0;
  int cornerMethod = LINES;
  /// Candidate contour length limits as fractions of four times the larger
  /// image side.
  float minSize = 0.04f;
  float maxSize = 0.5f;
  bool lockedCorners = false;
  int speed = 0;
  /// Side in pixels of the canonical image.
  int warpSize = 56;
  /// Markers with a corner within this fraction of the width or height from
  /// the border are dropped.
  float borderDistance = 0.025f;

  // Results of the last run.
  std::vector<std::vector<cv::Point2f>> rejectedCandidates;
  cv::Mat greyImage;
  /// The middle binarised image.
  cv::Mat thresholdedImage;

  /// A null reader stands for the built-in FiducidalMarkers::getMarkerId.
  MarkerIdReader markerIdReader;

  MarkerDetector();

  /// Replaces `detectedMarkers` by the markers found in `input` (BGR colour
  /// is converted to grey; other types are used as grey). With
  /// markerSizeMeters > 0 and a camera matrix each marker gets its pose.
  void detect(const cv::Mat& input, std::vector<Marker>& detectedMarkers, cv::Mat camMatrix = cv::Mat(),
              cv::Mat distCoeff = cv::Mat(), float markerSizeMeters = -1, bool setYPerpendicular = false);
  void detect(const cv::Mat& input, std::vector<Marker>& detectedMarkers, const CameraParameters& camParams,
              float markerSizeMeters = -1, bool setYPerpendicular = false);

  /// Both in (0, 1] and min <= max; code 1 otherwise.
  void setMinMaxSize(float min, float max);
  /// At least 10 pixels; code 1 otherwise.
  void setWarpSize(int size);
  /// 0: warp 56 and SUBPIX; 1 and 2: warp 28 and NONE; 3 changes nothing
  /// else. Levels below 0 become 0, levels of 4 and more become 2.
  void setSpeedPreset(int level);
  /// Switching locked corners on also selects SUBPIX.
  void enableLockedCorners(bool on);

  /// Canonical image of the quadrilateral `points` (four, error 9001), by a
  /// nearest-neighbour perspective warp to `size`.
  bool warp(const cv::Mat& in, cv::Mat& out, cv::Size size, const std::vector<cv::Point2f>& points) const;

  // Thresholding and candidate search.

  /// Binarises an 8-bit grey image (error 9001 otherwise) with the marker
  /// frames white; a parameter of -1 stands for the detector's setting.
  void thresHold(int method, const cv::Mat& grey, cv::Mat& out, double param1 = -1, double param2 = -1) const;
  /// Appends the candidates of all binarised images: convex quadrilaterals
  /// within the size limits, corners in one rotational sense, near-duplicate
  /// copies merged.
  void findCandidates(const std::vector<cv::Mat>& thresholded, std::vector<MarkerCandidate>& candidates) const;
  /// The corner lists of the candidates of one binarised image.
  void findCandidates(const cv::Mat& thresholded, std::vector<std::vector<cv::Point2f>>& candidates) const;

  // Corner refinement.

  /// Replaces the corners by intersections of lines fitted to the contour
  /// between them; with both matrices the contour is undistorted first and
  /// the corners redistorted after.
  static void refineCornersByLines(MarkerCandidate& candidate, const cv::Mat& camMatrix, const cv::Mat& distCoeff);
  /// Least-squares line a x + b y + c = 0 as (a, b, c).
  static void fitLine2D(const std::vector<cv::Point2f>& points, cv::Point3f& line);
  static cv::Point2f intersectLines(const cv::Point3f& a, const cv::Point3f& b);
  static void redistortPoints(std::vector<cv::Point2f> in, std::vector<cv::Point2f>& out, const cv::Mat& camMatrix,
                              const cv::Mat& distCoeff);
  /// Moves each corner to the strongest centre-weighted Harris response in a
  /// window of +-halfWindow pixels.
  static void lockCornersToHarrisMaxima(std::vector<cv::Point2f>& corners, const cv::Mat& grey, int halfWindow);
  /// One gradient step per corner with a GradientCornerRefiner of defaults.
  static void refineCornersByGradient(const cv::Mat& grey, std::vector<cv::Point2f>& corners);

  /// Perimeter with an integer accumulator truncated after every side.
  static int perimeter(const std::vector<cv::Point2f>& points);
  /// True when any point lies strictly inside the contour.
  static bool anyPointInside(const std::vector<cv::Point2f>& contour, const std::vector<cv::Point2f>& points);

 private:
  // Canonical image, reused over the candidates of a run.
  cv::Mat canonical_;
};

/// The detector's own gradient corner refiner (HARRIS): one least-squares
/// step per corner towards the point where the image gradients of a window
/// are orthogonal to the offsets from it.
class GradientCornerRefiner {
 public:
  int windowSize = 15;
  int apertureSize = 3;
  int criteriaType = 3;
  int criteriaCount = 10;
  double criteriaEpsilon = 0.1;
  double squaredEpsilon = 0;
  cv::Mat mask;
  int iterationLimit = 0;
  bool enabled = true;

  /// Refines corners inside [0, cols] x [0, rows]; a step longer than
  /// windowSize in x or y, or a degenerate gradient system, keeps the corner.
  void refine(const cv::Mat& image, std::vector<cv::Point2f>& corners);
  void checkCriteria();
  void makeMask();
  static double squaredDistance(const cv::Point2f& a, const cv::Point2f& b);
};

}  // namespace aruco
