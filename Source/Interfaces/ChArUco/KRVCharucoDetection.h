#pragma once

// The chessboard-corner detection of ChArUco boards in grey images. Per
// board: OpenCV's marker detection finds the board's ArUco markers; their
// corners, paired with their board positions, give a plane homography into
// the image; every chessboard corner is predicted through it, refined to
// sub-pixel accuracy in a window no larger than the board geometry allows
// and accepted when the refinement succeeds, the corner lies far enough
// from the image border, its window has enough contrast and it is
// corner-like. With re-tracking a second homography from the accepted
// corners predicts the corners once more.
//
// Results are written into the boards: correspondence j of the board at
// list position i gets id 1000 i + 1 + j, the corner's inlier flag and image
// point; the board's detected and inlier flags tell whether at least
// minNbChessBoardCorners corners were accepted. Every board of the list is
// written on every call. Runs on the caller's thread; the boards must not be
// read or detected into by another thread meanwhile.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <opencv2/aruco.hpp>

#include "Base/KRVExport.h"
#include "ChArUco/KRVCharucoBoard.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVHomgPoint.h"

namespace KRV {

/// The detection settings, embedded by value in the detection action and
/// the cube tracker, which bind their attributes to the fields.
struct KW_EXPORT CharucoDetectionParameters {
  /// Largest accepted cornerness (0 ideal corner, 1 straight edge).
  double cornernessThres = 0.3;
  /// Smallest accepted intensity range in a corner's window.
  float homogeneousRegionThres = 10.0f;
  /// Predict once more from the accepted corners.
  bool reTrack = true;
  /// Accepted corners a board needs to count as detected.
  uint32_t minNbChessBoardCorners = 6;
  /// Smallest window half-size (pixels) a corner is refined with, and its
  /// smallest distance from the image border.
  uint32_t minimumRefinementWindowSize = 5;
  double refinementWindowSafetyFactor = 0.8;
  /// Nonzero (NaN too): return the debug image.
  double debugImage = 0.0;
  cv::Ptr<cv::aruco::DetectorParameters> detectorParameters = cv::aruco::DetectorParameters::create();
};

struct KW_EXPORT ChessBoardCorner {
  /// The corner in the board plane (x, y, w of its sample).
  HomgPoint2T<double> boardPoint;
  /// The corner in the image, pixels, w = 1.
  HomgPoint2T<double> imagePoint;
  bool valid = false;
};

struct KW_EXPORT ChessBoardCornerResult {
  /// One per corner sample of the board, in sample order.
  std::vector<ChessBoardCorner> corners;
  /// The corners as predicted, before refinement (for the debug image).
  std::vector<ChessBoardCorner> predictedCorners;
  /// Refinement window half-size per predicted corner (for the debug image).
  std::vector<uint32_t> windowSizes;
};

/// (board point, image point), both with w = 1.
using MarkerCornerPairs = std::vector<std::pair<HomgPoint2T<double>, HomgPoint2T<double>>>;

/// Detects every board of the list in the image and writes the results into
/// the boards. Returns the debug image (the grey image in RGBA with every
/// predicted corner's window and a circle, green for accepted and blue for
/// rejected corners) when `settings.debugImage` is nonzero, else null.
/// A board whose homography cannot be computed is written as undetected;
/// an image without pixels writes every board as undetected. Throws
/// InternalError, before writing anything, when a board other than the last
/// has more than 999 corner samples (its ids would run into the next board's).
KW_EXPORT std::shared_ptr<ImageRGBA> detectCharucoBoards(const ImageGREY& image,
                                                         const std::vector<CharucoBoard*>& boards,
                                                         const CharucoDetectionParameters& settings,
                                                         cv::Ptr<cv::aruco::DetectorParameters> detectorParameters);

/// One prediction and refinement pass over one board. Fewer than four pairs
/// give every corner invalid at (0, 0, 1). Throws InternalError when the
/// homography of the pairs cannot be computed.
KW_EXPORT ChessBoardCornerResult detectChessBoardCorners(const CharucoBoard& board, const ImageGREY& image,
                                                         const MarkerCornerPairs& pairs,
                                                         const CharucoDetectionParameters& settings);

/// The intensity range (largest minus smallest bilinear sample, 1-pixel
/// steps) of the window of half-size r about (x, y), clipped to the image;
/// -256 when no sample lies in the image.
KW_EXPORT float windowContrast(const ImageGREY& image, double x, double y, float r);

}  // namespace KRV
