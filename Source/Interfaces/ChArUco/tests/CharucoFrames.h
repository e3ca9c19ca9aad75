#pragma once
// Camera frames of ChArUco boards for the accuracy table and the benchmark:
// OpenCV draws each board at high resolution on white paper, the boards lie
// side by side in one plane, and the test-support marker scene renders that
// plane through a camera homography (4 x 4 supersampled, area-reduced, then
// blurred and noised). The true image position of every chessboard corner
// follows from the same homography (pixel centres at integers).
//
// Also OpenCV's own ChArUco chain on the same image (detectMarkers, then
// interpolateCornersCharuco), the reference the detection is compared with.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include <opencv2/aruco/charuco.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ChArUco/KRVCharucoBoard.h"
#include "TestSupport/KRVTestChessboard.h"
#include "TestSupport/KRVTestMarkerScene.h"

namespace ChArUcoTest {

/// Texture pixels per board square.
constexpr int kTexturePixelsPerSquare = 160;

/// The printed sheet: the boards side by side (left to right) on white paper
/// with a margin of half a square around each. All boards share the first
/// board's square size.
struct Sheet {
  KRV::Testing::MarkerBoard texture;
  /// Per board: board metres to texture pixels.
  std::vector<cv::Matx33d> boardToTexture;
  /// The sheet's size in metres (the plane's origin is its top-left corner).
  double widthMetres = 0, heightMetres = 0;
};

inline Sheet makeSheet(const std::vector<const KRV::CharucoBoard*>& boards) {
  const double square = boards.front()->getSquaresSize();
  const double ppm = kTexturePixelsPerSquare / square;
  const int margin = kTexturePixelsPerSquare / 2;
  int width = 0, height = 0;
  for (const KRV::CharucoBoard* b : boards) {
    width += b->getNbSquaresX() * kTexturePixelsPerSquare + 2 * margin;
    height = std::max(height, b->getNbSquaresY() * kTexturePixelsPerSquare + 2 * margin);
  }
  Sheet sheet;
  sheet.texture.texture = cv::Mat(height, width, CV_8UC1, cv::Scalar(255));
  int x0 = 0;
  for (const KRV::CharucoBoard* b : boards) {
    const cv::Size size(b->getNbSquaresX() * kTexturePixelsPerSquare, b->getNbSquaresY() * kTexturePixelsPerSquare);
    cv::Mat drawn;
    b->getCVCharucoBoard()->draw(size, drawn, 0, 1);
    drawn.copyTo(sheet.texture.texture(cv::Rect(cv::Point(x0 + margin, margin), size)));
    // Texture pixel (c, r) covers [c - 0.5, c + 0.5]: the board's edge at
    // x0 + margin - 0.5.
    sheet.boardToTexture.emplace_back(ppm, 0, x0 + margin - 0.5, 0, ppm, margin - 0.5, 0, 0, 1);
    x0 += size.width + 2 * margin;
  }
  sheet.widthMetres = width / ppm;
  sheet.heightMetres = height / ppm;
  return sheet;
}

/// Where the camera sees the sheet: the sheet's centre at `centre` (pixels,
/// before the turn), `distance` metres away, tilted by `tiltDegrees` about an
/// axis in the sheet plane at `tiltAxisDegrees`, turned in its plane by
/// `spinDegrees`.
struct SheetView {
  cv::Point2d centre;
  double distance = 1.0;
  double tiltDegrees = 0, tiltAxisDegrees = 0, spinDegrees = 0;
};

struct Frame {
  cv::Mat image;
  /// Per board: board metres to image pixels.
  std::vector<cv::Matx33d> boardToImage;
};

/// The camera: 1280 x 720, fx = fy = 1000, principal point at the centre.
inline cv::Matx33d frameCamera() { return cv::Matx33d(1000, 0, 639.5, 0, 1000, 359.5, 0, 0, 1); }

/// Sheet metres to image pixels for a view.
inline cv::Matx33d sheetToImage(const Sheet& sheet, const SheetView& view) {
  const cv::Matx33d K = frameCamera();
  const double d2r = CV_PI / 180.0;
  const double a = view.tiltAxisDegrees * d2r;
  cv::Matx33d tilt, spin;
  cv::Rodrigues(cv::Vec3d(std::cos(a), std::sin(a), 0) * (view.tiltDegrees * d2r), tilt);
  cv::Rodrigues(cv::Vec3d(0, 0, view.spinDegrees * d2r), spin);
  const cv::Matx33d R = tilt * spin;
  // The sheet's centre on the ray through `centre`, `distance` away.
  const cv::Vec3d ray((view.centre.x - K(0, 2)) / K(0, 0), (view.centre.y - K(1, 2)) / K(1, 1), 1.0);
  const cv::Vec3d sheetCentre(0.5 * sheet.widthMetres, 0.5 * sheet.heightMetres, 0.0);
  const cv::Vec3d t = ray * (view.distance / cv::norm(ray)) - R * sheetCentre;
  return KRV::Testing::poseBoardToImage(K, R, t);
}

/// Renders the sheet as the view shows it.
inline Frame renderFrame(const Sheet& sheet, const SheetView& view, const KRV::Testing::MarkerSceneOptions& options,
                         std::mt19937& rng) {
  const cv::Matx33d toImage = sheetToImage(sheet, view);
  // Texture pixel u covers sheet metres [u, u + 1] / ppm.
  const double metresPerPixel = 1.0 / sheet.boardToTexture.front()(0, 0);
  const cv::Matx33d textureToSheet(metresPerPixel, 0, 0.5 * metresPerPixel, 0, metresPerPixel, 0.5 * metresPerPixel,
                                   0, 0, 1);
  Frame frame;
  frame.image = KRV::Testing::renderMarkerScene(sheet.texture, toImage * textureToSheet, options, rng).image;
  for (const cv::Matx33d& b : sheet.boardToTexture) frame.boardToImage.push_back(toImage * textureToSheet * b);
  return frame;
}

/// A board's ChArUco corners as OpenCV's chain finds them: marker detection
/// with the default parameters, then the interpolation through the markers
/// with its sub-pixel refinement. `ids` are OpenCV's corner indices.
struct ReferenceCorners {
  std::vector<cv::Point2f> corners;
  std::vector<int> ids;
};

inline ReferenceCorners referenceCorners(const cv::Mat& image, const KRV::CharucoBoard& board) {
  std::vector<std::vector<cv::Point2f>> markerCorners, rejected;
  std::vector<int> markerIds;
  cv::aruco::detectMarkers(image, board.getDictionary(), markerCorners, markerIds,
                           cv::aruco::DetectorParameters::create(), rejected);
  ReferenceCorners r;
  if (markerIds.empty()) return r;
  cv::aruco::interpolateCornersCharuco(markerCorners, markerIds, image, board.getCVCharucoBoard(), r.corners, r.ids);
  return r;
}

}  // namespace ChArUcoTest
