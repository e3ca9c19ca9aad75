/* The frames of the chessboard calibration scenario: a 1280 x 720 camera
 * (fx = fy = 1000 px, principal point at the image centre in OpenCV's
 * convention) with a barrel lens, a 10 x 7 board of 28.5 mm squares.
 * - The calibration frames: 30 board views through the lens, 3 frames
 *   without a board and one with the board half out of view.
 * - The pose frames: the same 30 views and the half-out one without lens.
 * Every frame is blurred (1 px) and noised.
 * The release tree renders them once at build time into a folder (PNG files
 * and a manifest of what they show); a host whose folder holds no matching
 * manifest renders them itself. */
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/KRVTestChessboard.h"

namespace kwScene {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr double kFocal = 1000.0;
constexpr double kSquare = 28.5;
constexpr int kBoardViews = 30;

inline const cv::Matx33d& cameraMatrix() {
  static const cv::Matx33d K(kFocal, 0.0, 0.5 * kWidth, 0.0, kFocal, 0.5 * kHeight, 0.0, 0.0, 1.0);
  return K;
}

inline KRV::Testing::ChessboardLens trueLens() {
  KRV::Testing::ChessboardLens lens;
  lens.K = cameraMatrix();
  lens.k1 = -0.25;
  lens.k2 = 0.08;
  lens.p1 = 0.0008;
  lens.p2 = -0.0005;
  lens.k3 = 0.0;
  return lens;
}

enum class FrameKind { Board, Empty, HalfOut };

struct SceneFrame {
  FrameKind kind = FrameKind::Board;
  cv::Matx33d R = cv::Matx33d::eye();
  cv::Vec3d t = cv::Vec3d(0, 0, 1);
  bool lens = false;
  std::uint64_t seed = 1;
};

/* Grey levels of noise on the pose frames and on the calibration frames.
 * Through the lens at 3 grey levels the calibration reaches an RMS of
 * 0.020 px, which the calibration result counts as not plausible (0.025 px
 * or below): the calibration frames carry 5. */
constexpr double kPoseNoise = 3.0;
constexpr double kCalibrationNoise = 5.0;

inline KRV::Testing::ChessboardStyle boardStyle(std::uint64_t seed, double noise) {
  KRV::Testing::ChessboardStyle style;
  style.squareSide = kSquare;
  style.blurSigma = 1.0;
  style.noiseSigma = noise;
  style.seed = seed;
  return style;
}

/* The board's inner corners on the board (z = 0), row by row. */
inline std::vector<cv::Point3d> boardPoints() {
  std::vector<cv::Point3d> points;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 9; ++c) points.emplace_back((c - 4.0) * kSquare, (r - 2.5) * kSquare, 0.0);
  return points;
}

/* Whether the board's quiet zone, seen through the lens when `lens` is set,
 * lies at least 20 px inside the image (its outline sampled along each side:
 * a barrel lens bows straight edges outwards). */
inline bool boardInView(const cv::Matx33d& R, const cv::Vec3d& t, bool lens) {
  const cv::Matx33d H = KRV::Testing::poseBoardToImage(cameraMatrix(), R, t);
  if (H(2, 2) <= 0.0) return false;
  const double halfX = 6.0 * kSquare, halfY = 4.5 * kSquare;
  for (int k = 0; k <= 80; ++k) {
    const double u = -1.0 + 2.0 * (k % 20) / 20.0;
    const int side = k / 20;
    const double x = side == 0 ? u : side == 1 ? 1.0 : side == 2 ? -u : -1.0;
    const double y = side == 0 ? -1.0 : side == 1 ? u : side == 2 ? 1.0 : -u;
    const cv::Vec3d q = H * cv::Vec3d(x * halfX, y * halfY, 1.0);
    if (q[2] <= 0.0) return false;
    cv::Point2d p(q[0] / q[2], q[1] / q[2]);
    if (lens) p = KRV::Testing::distortPixel(trueLens(), p);
    if (p.x < 20 || p.y < 20 || p.x > kWidth - 21 || p.y > kHeight - 21) return false;
  }
  return true;
}

inline cv::Matx33d axisAngle(const cv::Vec3d& axis, double angle) {
  cv::Matx33d R;
  cv::Rodrigues(cv::Vec3d(axis * angle), R);
  return R;
}

/* Board view i: distance 0.45 to 1.0 m, tilt up to 45 degrees about an axis
 * in the board plane, in-plane rotation within +-30 degrees, shifted towards
 * the image's edges and corners as far as the board stays in view. */
inline SceneFrame boardView(int i, cv::RNG& rng, bool lens) {
  const double distance = 450.0 + 550.0 * i / (kBoardViews - 1.0);
  SceneFrame frame;
  frame.lens = lens;
  frame.seed = static_cast<std::uint64_t>(i + 1);
  for (int attempt = 0; attempt < 400; ++attempt) {
    const double tilt = 45.0 * rng.uniform(0.0, 1.0) * CV_PI / 180.0;
    const double axisInPlane = 2.0 * CV_PI * rng.uniform(0.0, 1.0);
    const double spin = rng.uniform(-30.0, 30.0) * CV_PI / 180.0;
    const cv::Vec3d axis(std::cos(axisInPlane), std::sin(axisInPlane), 0.0);
    const cv::Matx33d R = axisAngle(axis, tilt) * axisAngle(cv::Vec3d(0, 0, 1), spin);
    // Drawn one by one: the order in which a compiler evaluates the
    // arguments of one call is unspecified, and gcc and clang differ, so two
    // draws in one argument list gave each compiler other views (and a
    // manifest that did not match the frames the other had rendered).
    // This order (y before x) keeps the views the frames were rendered with.
    const double shiftY = rng.uniform(-0.22, 0.22);
    const double shiftX = rng.uniform(-0.4, 0.4);
    const cv::Vec3d t(shiftX * distance, shiftY * distance, distance);
    // Both the bent and the straight view must show the whole board.
    if (boardInView(R, t, true) && boardInView(R, t, false)) {
      frame.R = R;
      frame.t = t;
      return frame;
    }
  }
  frame.t = cv::Vec3d(0.0, 0.0, distance);  // head-on at the centre always fits
  return frame;
}

inline std::vector<SceneFrame> boardViews(bool lens) {
  std::vector<SceneFrame> frames;
  cv::RNG rng(2024);
  for (int i = 0; i < kBoardViews; ++i) frames.push_back(boardView(i, rng, lens));
  return frames;
}

inline SceneFrame halfOutFrame(bool lens) {
  SceneFrame frame;
  frame.kind = FrameKind::HalfOut;
  frame.t = cv::Vec3d(448.0, 0.0, 700.0);
  frame.lens = lens;
  frame.seed = 99;
  return frame;
}

/* Calibration: the 30 views through the lens, 3 frames without a board,
 * then the half-out one. */
inline std::vector<SceneFrame> calibrationFrames() {
  std::vector<SceneFrame> frames = boardViews(true);
  for (int k = 0; k < 3; ++k) {
    SceneFrame empty;
    empty.kind = FrameKind::Empty;
    empty.seed = static_cast<std::uint64_t>(200 + k);
    frames.push_back(empty);
  }
  frames.push_back(halfOutFrame(true));
  return frames;
}

/* Poses: the 30 views without lens, then the half-out one. */
inline std::vector<SceneFrame> poseFrames() {
  std::vector<SceneFrame> frames = boardViews(false);
  frames.push_back(halfOutFrame(false));
  return frames;
}

/* Both sets, the calibration frames first. */
inline std::vector<SceneFrame> allFrames() {
  std::vector<SceneFrame> frames = calibrationFrames();
  const std::vector<SceneFrame> poses = poseFrames();
  frames.insert(frames.end(), poses.begin(), poses.end());
  return frames;
}

inline cv::Mat renderFrame(const SceneFrame& frame) {
  if (frame.kind == FrameKind::Empty) {
    cv::Mat noise(kHeight, kWidth, CV_64FC1);
    cv::RNG rng(frame.seed);
    rng.fill(noise, cv::RNG::NORMAL, 128.0, kCalibrationNoise);
    cv::Mat grey;
    noise.convertTo(grey, CV_8UC1);
    return grey;
  }
  const KRV::Testing::ChessboardLens lens = frame.lens ? trueLens() : KRV::Testing::ChessboardLens();
  return KRV::Testing::renderChessboard(cv::Size(kWidth, kHeight),
                                        KRV::Testing::poseBoardToImage(cameraMatrix(), frame.R, frame.t),
                                        boardStyle(frame.seed, frame.lens ? kCalibrationNoise : kPoseNoise), lens)
      .image;
}

/* One line per frame of both sets: what a rendered folder must show. */
inline std::string manifest() {
  // Twelve digits: trees built with other optimisations may differ in the
  // last bits of the poses, not in what the frames show.
  std::ostringstream text;
  text.precision(12);
  const KRV::Testing::ChessboardLens lens = trueLens();
  const KRV::Testing::ChessboardStyle style = boardStyle(0, kPoseNoise);
  text << "chessboard calibration frames 1: " << kWidth << "x" << kHeight << " f " << kFocal << " square " << kSquare
       << " lens " << lens.k1 << " " << lens.k2 << " " << lens.p1 << " " << lens.p2 << " " << lens.k3 << " blur "
       << style.blurSigma << " noise " << kPoseNoise << " " << kCalibrationNoise << "\n";
  int index = 0;
  for (const SceneFrame& frame : allFrames()) {
    text << index++ << " " << static_cast<int>(frame.kind) << " " << frame.lens << " " << frame.seed;
    for (int k = 0; k < 9; ++k) text << " " << frame.R.val[k];
    for (int k = 0; k < 3; ++k) text << " " << frame.t[k];
    text << "\n";
  }
  return text.str();
}

inline std::string framePath(const std::string& folder, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame_%03d.png", index);
  return folder + name;
}

inline std::string manifestPath(const std::string& folder) { return folder + "/manifest.txt"; }

/* Runs job(i) for i < count on up to `threads` threads. */
template <typename Job>
void forEachFrame(std::size_t count, unsigned threads, const Job& job) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned k = 0; k < std::max(1u, threads); ++k)
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) job(i);
    });
  for (std::thread& worker : workers) worker.join();
}

/* Renders both sets into `folder` (which exists) on up to `threads`
 * threads, the manifest last. */
inline bool writeFrames(const std::string& folder, unsigned threads) {
  const std::vector<SceneFrame> frames = allFrames();
  std::atomic<bool> ok{true};
  forEachFrame(frames.size(), threads, [&](std::size_t i) {
    if (!cv::imwrite(framePath(folder, static_cast<int>(i)), renderFrame(frames[i]))) ok = false;
  });
  if (!ok) return false;
  std::ofstream out(manifestPath(folder), std::ios::binary);
  out << manifest();
  return static_cast<bool>(out);
}

/* The images of both sets (calibration frames first): from `folder` when
 * its manifest matches, else rendered here on 4 threads. */
inline std::vector<cv::Mat> loadOrRenderFrames(const std::string& folder) {
  std::vector<cv::Mat> images;
  const std::vector<SceneFrame> frames = allFrames();
  const std::size_t count = frames.size();
  if (!folder.empty()) {
    std::ifstream in(manifestPath(folder), std::ios::binary);
    std::ostringstream stored;
    stored << in.rdbuf();
    if (in && stored.str() == manifest()) {
      for (std::size_t i = 0; i < count; ++i) {
        cv::Mat image = cv::imread(framePath(folder, static_cast<int>(i)), cv::IMREAD_GRAYSCALE);
        if (image.rows != kHeight || image.cols != kWidth) break;
        images.push_back(image);
      }
      if (images.size() == count) return images;
    }
    std::fprintf(stderr, "no rendered frames matching this scenario in %s: rendering them here\n", folder.c_str());
  }
  images.assign(count, cv::Mat());
  forEachFrame(count, 4, [&](std::size_t i) { images[i] = renderFrame(frames[i]); });
  return images;
}

}  // namespace kwScene
