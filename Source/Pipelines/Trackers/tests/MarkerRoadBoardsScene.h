#pragma once

// Two marker boards at right angles for the marker-SLAM reconstruction: a
// floor board of 3 x 3 markers (dictionary ids 0-8) and a wall board of
// 3 x 2 markers (ids 9-14) standing on the floor board's back edge, all
// 0.1 m markers of the 4x4 dictionary, 0.2 m apart. The floor's centre
// marker (id 4) defines the world: its centre is the origin, its axes the
// world's (z up). A 640 x 480 camera (f = 600 px) moves on a smooth closed
// path 0.6 to 1.5 m from the boards. Each board is warped through its own
// homography by the marker-scene renderer; the boards are composited, then
// blurred (sigma 0.8) and noised (sigma 4). Metres throughout.

#include <opencv2/aruco.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "TestSupport/KRVTestMarkerScene.h"

namespace KRV::Testing::MarkerRoadBoards {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
inline constexpr double kFocal = 600.0;
inline constexpr double kSide = 0.1;
/// Index of the FIXED marker among all markers (the floor's centre).
inline constexpr int kFixedMarker = 4;
inline const cv::Matx33d K(kFocal, 0, 0.5 * kWidth, 0, kFocal, 0.5 * kHeight, 0, 0, 1);

inline const cv::Ptr<cv::aruco::Dictionary>& dictionary() {
  static const cv::Ptr<cv::aruco::Dictionary> d = cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_50);
  return d;
}

/// A board texture placed in the world: texel (u, v) lies at
/// R * (X, Y, 0) + t with (X, Y, 1) = texelToPlane * (u, v, 1).
struct Board {
  MarkerBoard texture;
  cv::Mat coverage;  // the texture's extent, all white
  cv::Matx33d texelToPlane;
  cv::Matx33d R;
  cv::Vec3d t;
};

/// World from marker: the marker's x and y axes (printed right and up) and its centre.
struct PlacedMarker {
  int id;
  cv::Matx33d R;
  cv::Vec3d centre;
};

inline Board makeBoard(const std::vector<int>& ids, int columns, const cv::Matx33d& R, const cv::Vec3d& t) {
  constexpr int cellPixels = 40;
  Board board;
  board.texture = makeMarkerBoard(
      ids,
      [](int id, int side) {
        cv::Mat drawing;
        cv::aruco::drawMarker(dictionary(), id, side, drawing, 1);
        return drawing;
      },
      columns, 6, cellPixels, 6);
  board.coverage = cv::Mat(board.texture.texture.size(), CV_8UC1, cv::Scalar(255));
  // Texture centre at the plane's origin, y up.
  const double c = kSide / (6 * cellPixels);
  const double u0 = 0.5 * (board.texture.texture.cols - 1), v0 = 0.5 * (board.texture.texture.rows - 1);
  board.texelToPlane = cv::Matx33d(c, 0, -c * u0, 0, -c, c * v0, 0, 0, 1);
  board.R = R;
  board.t = t;
  return board;
}

/// The floor board (z = 0, 0.7 m square, centred on the origin) and the
/// wall board (0.7 x 0.5 m at y = 0.35, facing -y, its lower edge on the floor).
inline const std::vector<Board>& boards() {
  static const std::vector<Board> all = [] {
    std::vector<Board> b;
    b.push_back(makeBoard({0, 1, 2, 3, 4, 5, 6, 7, 8}, 3, cv::Matx33d::eye(), cv::Vec3d(0, 0, 0)));
    b.push_back(makeBoard({9, 10, 11, 12, 13, 14}, 3, cv::Matx33d(1, 0, 0, 0, 0, -1, 0, 1, 0), cv::Vec3d(0, 0.35, 0.25)));
    return b;
  }();
  return all;
}

/// Every marker of both boards, floor first, in dictionary id order.
inline std::vector<PlacedMarker> layout() {
  std::vector<PlacedMarker> markers;
  for (const Board& board : boards())
    for (std::size_t k = 0; k < board.texture.ids.size(); ++k) {
      cv::Point2d mean(0, 0);
      for (const cv::Point2d& p : board.texture.corners[k]) mean += 0.25 * p;
      const cv::Vec3d plane = board.texelToPlane * cv::Vec3d(mean.x, mean.y, 1.0);
      markers.push_back({board.texture.ids[k], board.R, board.R * cv::Vec3d(plane[0], plane[1], 0.0) + board.t});
    }
  return markers;
}

/// The inner 4 x 4 cells of dictionary marker `id`, rows separated by ';', white 1.
inline std::string codeOf(int id) {
  cv::Mat drawing;
  cv::aruco::drawMarker(dictionary(), id, 60, drawing, 1);
  std::string code;
  for (int r = 1; r <= 4; ++r) {
    if (r > 1) code += ';';
    for (int c = 1; c <= 4; ++c) code += drawing.at<unsigned char>(r * 10 + 5, c * 10 + 5) > 127 ? '1' : '0';
  }
  return code;
}

/// Camera from world.
struct Pose {
  cv::Matx33d R = cv::Matx33d::eye();
  cv::Vec3d t;
};

/// Camera from world looking from `eye` at `target`, z up in the world.
inline Pose lookAt(const cv::Vec3d& eye, const cv::Vec3d& target) {
  const cv::Vec3d z = cv::normalize(target - eye);
  const cv::Vec3d x = cv::normalize(z.cross(cv::Vec3d(0, 0, 1)));
  const cv::Vec3d y = z.cross(x);
  Pose pose;
  pose.R = cv::Matx33d(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]);
  pose.t = -(pose.R * eye);
  return pose;
}

/// Frame `i` of `count` on the closed path: the camera swings 40 degrees to
/// either side, 28 to 52 degrees above the floor, 0.6 to 1.5 m from a
/// target that wanders over the boards.
inline Pose pathPose(int i, int count) {
  const double s = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0, tau = 2.0 * CV_PI;
  const double azimuth = 40.0 * std::sin(tau * s) * CV_PI / 180.0;
  const double elevation = (40.0 + 12.0 * std::sin(1.5 * tau * s + 0.5)) * CV_PI / 180.0;
  const double distance = 1.05 + 0.45 * std::sin(1.25 * tau * s);
  const cv::Vec3d target(0.12 * std::sin(2.0 * tau * s), 0.15 + 0.08 * std::cos(1.5 * tau * s), 0.08);
  const cv::Vec3d eye = target + distance * cv::Vec3d(std::cos(elevation) * std::sin(azimuth),
                                                      -std::cos(elevation) * std::cos(azimuth), std::sin(elevation));
  return lookAt(eye, target);
}

struct Frame {
  Pose truth;
  cv::Mat grey;
  /// Markers whose four corners lie inside the image, by dictionary id.
  std::vector<int> visible;
};

/// Renders both boards seen from `pose`.
inline Frame render(const Pose& pose, std::mt19937& rng) {
  MarkerSceneOptions options;
  options.imageSize = cv::Size(kWidth, kHeight);
  options.blurSigma = 0;
  options.noiseSigma = 0;
  options.background = 0;
  cv::Mat composite(kHeight, kWidth, CV_32F, cv::Scalar(160));
  Frame frame{pose, cv::Mat(), {}};
  for (const Board& board : boards()) {
    const cv::Matx33d Rc = pose.R * board.R;
    const cv::Vec3d tc = pose.R * board.t + pose.t;
    if (cv::Vec3d(Rc(0, 2), Rc(1, 2), Rc(2, 2)).dot(tc) >= 0) continue;  // seen from behind
    const cv::Matx33d H =
        K * cv::Matx33d(Rc(0, 0), Rc(0, 1), tc[0], Rc(1, 0), Rc(1, 1), tc[1], Rc(2, 0), Rc(2, 1), tc[2]) *
        board.texelToPlane;
    const MarkerScene scene = renderMarkerScene(board.texture, H, options, rng);
    const MarkerScene extent = renderMarkerScene(MarkerBoard{board.coverage, {}, {}}, H, options, rng);
    cv::Mat drawn, covered;
    scene.image.convertTo(drawn, CV_32F);
    extent.image.convertTo(covered, CV_32F, 1.0 / 255.0);
    composite = composite.mul(1.0 - covered) + drawn;
    for (const SceneMarker& m : scene.markers)
      if (m.inside) frame.visible.push_back(m.id);
  }
  cv::GaussianBlur(composite, composite, cv::Size(0, 0), 0.8);
  cv::Mat noise(composite.size(), CV_32F);
  cv::RNG noiseRng(static_cast<uint64_t>(rng()) << 32 | rng());
  noiseRng.fill(noise, cv::RNG::NORMAL, 0.0, 4.0);
  composite += noise;
  composite.convertTo(frame.grey, CV_8UC1);
  return frame;
}

inline double angleDegrees(const cv::Matx33d& a, const cv::Matx33d& b) {
  const cv::Matx33d d = a.t() * b;
  return std::acos(std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / CV_PI;
}

}  // namespace KRV::Testing::MarkerRoadBoards
