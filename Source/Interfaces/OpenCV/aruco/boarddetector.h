#pragma once

// Finds a configured marker board among the square markers detected in an
// image and computes the board's pose from the configured 3-D corners and
// the camera intrinsics (iterative solvePnP, optionally a second pass without
// the corners whose reprojection error is too large). It runs its own marker
// detector on an image or works on markers detected elsewhere.
//
// A detector keeps the markers and the board of its last run (and its marker
// detector the images of that run): one thread at a time.

#include <vector>

#include <opencv2/core.hpp>

#include "aruco/board.h"
#include "aruco/cameraparameters.h"
#include "aruco/marker.h"
#include "aruco/markerdetector.h"

namespace aruco {

class BoardDetector {
 public:
  /// Turn the pose so that the board's y axis leaves the board plane.
  bool yPerpendicular;
  /// Set by configure.
  bool paramsSet = false;
  /// The board to find.
  BoardConfiguration boardConfig;
  /// The result of the last detect(image).
  Board detectedBoard;
  /// Side length of one marker in metres.
  float markerSize = 0;
  /// Reprojection error bound in pixels of the second pose pass; not
  /// positive switches the pass off.
  float reprojErrorThreshold = -1;
  CameraParameters cameraParameters;
  /// Detects the markers for detect(image).
  MarkerDetector markerDetector;
  /// Every marker found by the last detect(image).
  std::vector<Marker> detectedMarkers;

  explicit BoardDetector(bool setYPerpendicular);

  /// Stores copies of all three.
  void configure(const BoardConfiguration& config, const CameraParameters& camParams, float markerSizeMeters);
  void configure(const BoardConfiguration& config);

  /// Detects the markers of `image`, then the board among them, with the
  /// camera when the camera parameters are valid; the fraction of configured
  /// markers found.
  float detect(const cv::Mat& image);
  /// The board among `detectedMarkers`: its markers (each configured marker
  /// as often as detected, so the result can exceed 1), the configuration
  /// and, with a camera matrix and the scale known (a configuration in
  /// metres, or in pixels with a positive markerSizeMeters), the pose.
  /// Returns the number of board markers over the configured ones. Error
  /// 8881 for an empty configuration or a first entry with fewer than two
  /// corners; the solver's errors pass unchanged.
  float detect(const std::vector<Marker>& detectedMarkers, const BoardConfiguration& config, Board& board,
               cv::Mat camMatrix = cv::Mat(), cv::Mat distCoeff = cv::Mat(), float markerSizeMeters = -1);
  float detect(const std::vector<Marker>& detectedMarkers, const BoardConfiguration& config, Board& board,
               const CameraParameters& camParams, float markerSizeMeters = -1);

  /// Turns a Rodrigues vector by a quarter turn about the board's x axis:
  /// the new y axis is the old -z, the new z the old y.
  static void rotateAboutX(cv::Mat& rotationVector);
};

/// A copy of the board detected by a new detector (no y-perpendicular turn)
/// configured with the arguments.
Board findBoard(const cv::Mat& image, const BoardConfiguration& config, const CameraParameters& camParams,
                float markerSizeMeters);

}  // namespace aruco
