#pragma once

// Rendered test scenes of square markers: a board of markers warped by a
// homography into a camera image, 4x supersampled and area-reduced, then
// blurred and noised, with the ground-truth marker corners. Coordinates are
// in OpenCV's pixel convention (pixel centres at integers), corner 0 is the
// printed top-left corner and the others follow clockwise, as OpenCV's
// marker detection reports them.
//
// Header only, on OpenCV core and imgproc; the marker images come from a
// caller-given drawing function, so the scenes serve any marker family.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace KRV::Testing {

/// Draws marker `id` as a sidePixels x sidePixels 8-bit grey image (0 black,
/// 255 white), border included.
using MarkerDrawer = std::function<cv::Mat(int id, int sidePixels)>;

/// `count` distinct ids from 0 ... maxId in drawing order.
inline std::vector<int> randomDistinctIds(int count, int maxId, std::mt19937& rng) {
  std::uniform_int_distribution<int> anyId(0, maxId);
  std::vector<int> ids;
  while (static_cast<int>(ids.size()) < std::min(count, maxId + 1)) {
    const int id = anyId(rng);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

/// A flat board texture and its markers' outer corners in texture
/// coordinates (pixel centres at integers, so edges at half-integers).
struct MarkerBoard {
  cv::Mat texture;
  std::vector<int> ids;
  std::vector<std::array<cv::Point2d, 4>> corners;
};

/// Markers in rows of `columns`, each cellsPerSide cells of cellPixels
/// pixels, with gapCells white cells between them and around the board.
inline MarkerBoard makeMarkerBoard(const std::vector<int>& ids, const MarkerDrawer& draw, int columns,
                                   int cellsPerSide, int cellPixels = 20, int gapCells = 3) {
  const int side = cellsPerSide * cellPixels;
  const int gap = gapCells * cellPixels;
  const int rows = (static_cast<int>(ids.size()) + columns - 1) / columns;
  MarkerBoard board;
  board.texture = cv::Mat(gap + rows * (side + gap), gap + columns * (side + gap), CV_8UC1, cv::Scalar(255));
  for (size_t k = 0; k < ids.size(); ++k) {
    const int x0 = gap + static_cast<int>(k % columns) * (side + gap);
    const int y0 = gap + static_cast<int>(k / columns) * (side + gap);
    draw(ids[k], side).copyTo(board.texture(cv::Rect(x0, y0, side, side)));
    const double l = x0 - 0.5, t = y0 - 0.5, r = x0 + side - 0.5, b = y0 + side - 0.5;
    board.ids.push_back(ids[k]);
    board.corners.push_back({cv::Point2d(l, t), cv::Point2d(r, t), cv::Point2d(r, b), cv::Point2d(l, b)});
  }
  return board;
}

struct MarkerSceneOptions {
  cv::Size imageSize{640, 480};
  /// Share of the image the undisturbed board spans (its aspect kept).
  double boardFraction = 0.75;
  /// Each board corner moves by up to this share of the board size.
  double cornerJitter = 0.18;
  /// The board turns by a random angle in [-maxRollDegrees, maxRollDegrees].
  double maxRollDegrees = 0;
  int supersampling = 4;
  double blurSigma = 0.8;
  double noiseSigma = 4;
  /// Grey levels of the printed black and white and of the background.
  int black = 0;
  int white = 255;
  int background = 160;
  /// Horizontal illumination gain from 1 - ramp at the left to 1 at the right.
  double illuminationRamp = 0;
};

struct SceneMarker {
  int id = -1;
  std::array<cv::Point2f, 4> corners;
  /// All four corners lie inside the image.
  bool inside = false;
};

struct MarkerScene {
  cv::Mat image;
  cv::Matx33d homography;
  std::vector<SceneMarker> markers;
};

inline cv::Point2d applyHomography(const cv::Matx33d& H, const cv::Point2d& p) {
  const cv::Vec3d q = H * cv::Vec3d(p.x, p.y, 1.0);
  return {q[0] / q[2], q[1] / q[2]};
}

/// A homography that maps the board into the image centre, turned and with
/// its corners disturbed as the options say.
inline cv::Matx33d randomBoardHomography(const MarkerBoard& board, const MarkerSceneOptions& options,
                                         std::mt19937& rng) {
  const double W = board.texture.cols, H = board.texture.rows;
  const double scale = std::min(options.boardFraction * options.imageSize.width / W,
                                options.boardFraction * options.imageSize.height / H);
  const double halfW = 0.5 * W * scale, halfH = 0.5 * H * scale;
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double roll = unit(rng) * options.maxRollDegrees * CV_PI / 180.0;
  const double c = std::cos(roll), s = std::sin(roll);
  const cv::Point2d centre(0.5 * (options.imageSize.width - 1), 0.5 * (options.imageSize.height - 1));
  const double jitter = options.cornerJitter * std::max(halfW, halfH) * 2.0;
  const cv::Point2d offsets[4] = {{-halfW, -halfH}, {halfW, -halfH}, {halfW, halfH}, {-halfW, halfH}};
  cv::Point2f from[4] = {{-0.5f, -0.5f},
                         {static_cast<float>(W - 0.5), -0.5f},
                         {static_cast<float>(W - 0.5), static_cast<float>(H - 0.5)},
                         {-0.5f, static_cast<float>(H - 0.5)}};
  cv::Point2f to[4];
  for (int k = 0; k < 4; ++k) {
    // One draw per statement: the order of a call's arguments is up to the
    // compiler, and the scene must be the same under each (y is drawn first).
    const double dy = jitter * unit(rng);
    const double dx = jitter * unit(rng);
    const cv::Point2d o(offsets[k].x + dx, offsets[k].y + dy);
    to[k] = cv::Point2f(static_cast<float>(centre.x + c * o.x - s * o.y), static_cast<float>(centre.y + s * o.x + c * o.y));
  }
  return cv::Matx33d(cv::getPerspectiveTransform(from, to));
}

/// Renders the board through H (texture to image, pixel centres at
/// integers) and adds the ground truth.
inline MarkerScene renderMarkerScene(const MarkerBoard& board, const cv::Matx33d& H,
                                     const MarkerSceneOptions& options, std::mt19937& rng) {
  cv::Mat texture;
  board.texture.convertTo(texture, CV_8UC1, (options.white - options.black) / 255.0, options.black);

  // Canvas pixel j covers image pixel j / s: its centre sits at s x + (s - 1) / 2.
  const double s = options.supersampling;
  const cv::Matx33d toCanvas(s, 0, (s - 1) / 2, 0, s, (s - 1) / 2, 0, 0, 1);
  cv::Mat canvas;
  cv::warpPerspective(texture, canvas, cv::Mat(toCanvas * H),
                      cv::Size(options.imageSize.width * options.supersampling,
                               options.imageSize.height * options.supersampling),
                      cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(options.background));
  cv::Mat image;
  cv::resize(canvas, image, options.imageSize, 0, 0, cv::INTER_AREA);

  cv::Mat work;
  image.convertTo(work, CV_32F);
  if (options.blurSigma > 0) cv::GaussianBlur(work, work, cv::Size(0, 0), options.blurSigma);
  if (options.illuminationRamp != 0)
    for (int x = 0; x < work.cols; ++x) {
      const double gain = 1.0 - options.illuminationRamp * (1.0 - x / std::max(1.0, work.cols - 1.0));
      work.col(x) *= gain;
    }
  if (options.noiseSigma > 0) {
    cv::Mat noise(work.size(), CV_32F);
    cv::RNG noiseRng(static_cast<uint64_t>(rng()) << 32 | rng());
    noiseRng.fill(noise, cv::RNG::NORMAL, 0.0, options.noiseSigma);
    work += noise;
  }
  MarkerScene scene;
  work.convertTo(scene.image, CV_8UC1);
  scene.homography = H;
  for (size_t k = 0; k < board.ids.size(); ++k) {
    SceneMarker marker;
    marker.id = board.ids[k];
    marker.inside = true;
    for (int c = 0; c < 4; ++c) {
      const cv::Point2d p = applyHomography(H, board.corners[k][c]);
      marker.corners[c] = cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y));
      if (p.x < 0 || p.y < 0 || p.x > options.imageSize.width - 1 || p.y > options.imageSize.height - 1)
        marker.inside = false;
    }
    scene.markers.push_back(marker);
  }
  return scene;
}

/// A random scene of the board.
inline MarkerScene renderRandomMarkerScene(const MarkerBoard& board, const MarkerSceneOptions& options,
                                           std::mt19937& rng) {
  return renderMarkerScene(board, randomBoardHomography(board, options, rng), options, rng);
}

/// One detection to score: an id and four corners in the detector's order.
struct SceneDetection {
  int id = -1;
  std::array<cv::Point2f, 4> corners;
};

struct SceneScore {
  /// Detections of a scene marker's id with a mean corner error below the bound.
  int detected = 0;
  /// Detections of ids not in the scene, or too far from their marker.
  int falsePositives = 0;
  /// Mean corner error over the correct detections.
  double meanCornerError = 0;
};

inline double meanCornerDistance(const std::array<cv::Point2f, 4>& a, const std::array<cv::Point2f, 4>& b) {
  double sum = 0;
  for (int c = 0; c < 4; ++c) sum += cv::norm(a[c] - b[c]);
  return sum / 4;
}

/// Scores detections against the scene: corners must come in the same order.
/// With `errors`, the mean corner error of every correct detection is appended to it.
inline SceneScore scoreDetections(const MarkerScene& scene, const std::vector<SceneDetection>& detections,
                                  std::vector<double>* errors = nullptr, double maxMeanError = 3.0) {
  SceneScore score;
  double errorSum = 0;
  for (const SceneDetection& d : detections) {
    double best = -1;
    for (const SceneMarker& m : scene.markers)
      if (m.id == d.id) {
        const double e = meanCornerDistance(m.corners, d.corners);
        if (best < 0 || e < best) best = e;
      }
    if (best >= 0 && best < maxMeanError) {
      ++score.detected;
      errorSum += best;
      if (errors) errors->push_back(best);
    } else {
      ++score.falsePositives;
    }
  }
  if (score.detected > 0) score.meanCornerError = errorSum / score.detected;
  return score;
}

}  // namespace KRV::Testing
