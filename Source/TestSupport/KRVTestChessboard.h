#pragma once

// Test support: renders grey chessboard images with exactly known inner
// corners, for the tests and benchmarks of corner refinement and chessboard
// detection.
//
// Coordinates are in OpenCV's pixel convention: the centre of pixel (i, j)
// lies at (i, j), so the image covers [-0.5, W - 0.5] x [-0.5, H - 0.5]. The
// SDK's own renderers put pixel centres at (i + 0.5, j + 0.5); a test that
// hands one of these images to code working in that convention shifts the
// intrinsics' principal point by +0.5 (or the truth by -0.5).
//
// The board lies in its own plane (z = 0) with its centre at the origin, x
// to the right along a row of squares and y downwards, in the units of the
// square side (millimetres for a printed board). Square (i, j), counted from
// the top-left, is dark when i + j is even. Inner corner (c, r) lies at
// ((c - (cols - 1) / 2) * side, (r - (rows - 1) / 2) * side) with cols =
// squaresX - 1 and rows = squaresY - 1, so the centred grid of a 10 x 7 board
// with 28.5 mm squares runs from (-114, -71.25) to (114, 71.25).
//
// Each output pixel is the mean of 4 x 4 samples (an area reduction of a 4x
// supersampled canvas). Each sample is itself the board's mean over the
// sample's footprint, computed exactly for the squares' edges, so that edges
// at any sub-sample position stay where they are instead of snapping to the
// sample grid. Then the image is blurred, noise is added, and the result is
// rounded to bytes.
//
// An optional lens (OpenCV's five-coefficient model) bends the view: each
// sample's pixel position is undistorted (Newton's method, to 1e-10 px)
// before it meets the board's homography, and its footprint follows the
// local derivative of that undistortion, so the rendered distortion is the
// model's own. The homography then maps the board into the ideal
// (undistorted) image, and the reported corners are distorted positions.

#include <opencv2/core.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace KRV::Testing {

struct ChessboardStyle {
  int squaresX = 10;            ///< squares along a row (inner corners: squaresX - 1)
  int squaresY = 7;             ///< squares along a column (inner corners: squaresY - 1)
  double squareSide = 1.0;      ///< side of a square in board units
  double marginSquares = 1.0;   ///< light quiet zone around the squares, in squares
  double dark = 0.0;            ///< intensity of the dark squares
  double light = 255.0;         ///< intensity of the light squares and the quiet zone
  double background = 128.0;    ///< intensity outside the board and its quiet zone
  double blurSigma = 0.0;       ///< Gaussian blur in output pixels (0: none)
  double noiseSigma = 0.0;      ///< additive Gaussian noise in grey levels (0: none)
  std::uint64_t seed = 1;       ///< seed of the noise
};

/// OpenCV's lens model: pixel = K * distort(x) for a normalised point x,
/// distort(x) = x (1 + k1 r^2 + k2 r^4 + k3 r^6) + tangential (p1, p2).
struct ChessboardLens {
  cv::Matx33d K = cv::Matx33d::eye();
  double k1 = 0.0, k2 = 0.0, p1 = 0.0, p2 = 0.0, k3 = 0.0;
  bool none() const { return k1 == 0.0 && k2 == 0.0 && p1 == 0.0 && p2 == 0.0 && k3 == 0.0; }
};

namespace chessboard_detail {

// The distortion of a normalised point and its Jacobian (row-major 2 x 2).
inline cv::Point2d distortNormalised(const ChessboardLens& lens, double x, double y, double* J = nullptr) {
  const double r2 = x * x + y * y;
  const double radial = 1.0 + r2 * (lens.k1 + r2 * (lens.k2 + r2 * lens.k3));
  const cv::Point2d d(x * radial + 2.0 * lens.p1 * x * y + lens.p2 * (r2 + 2.0 * x * x),
                      y * radial + lens.p1 * (r2 + 2.0 * y * y) + 2.0 * lens.p2 * x * y);
  if (J) {
    const double slope = lens.k1 + r2 * (2.0 * lens.k2 + 3.0 * r2 * lens.k3);  // d radial / d r^2
    J[0] = radial + 2.0 * x * x * slope + 2.0 * lens.p1 * y + 6.0 * lens.p2 * x;
    J[1] = 2.0 * x * y * slope + 2.0 * lens.p1 * x + 2.0 * lens.p2 * y;
    J[2] = 2.0 * x * y * slope + 2.0 * lens.p1 * x + 2.0 * lens.p2 * y;
    J[3] = radial + 2.0 * y * y * slope + 6.0 * lens.p1 * y + 2.0 * lens.p2 * x;
  }
  return d;
}

}  // namespace chessboard_detail

/// The distorted pixel of an ideal pixel.
inline cv::Point2d distortPixel(const ChessboardLens& lens, cv::Point2d ideal) {
  const cv::Matx33d& K = lens.K;
  const double y = (ideal.y - K(1, 2)) / K(1, 1);
  const double x = (ideal.x - K(0, 2) - K(0, 1) * y) / K(0, 0);
  const cv::Point2d d = chessboard_detail::distortNormalised(lens, x, y);
  return {K(0, 0) * d.x + K(0, 1) * d.y + K(0, 2), K(1, 1) * d.y + K(1, 2)};
}

/// The ideal pixel of a distorted pixel, to 1e-10 px; J (row-major 2 x 2),
/// when given, receives d ideal / d distorted. Newton's method starts at
/// `start` (an ideal pixel near the answer) when given, else at the
/// distorted pixel.
inline cv::Point2d undistortPixel(const ChessboardLens& lens, cv::Point2d distorted, double* J = nullptr,
                                  const cv::Point2d* start = nullptr) {
  const cv::Matx33d& K = lens.K;
  const double fx = K(0, 0), fy = K(1, 1), s = K(0, 1);
  const double yd = (distorted.y - K(1, 2)) / fy;
  const double xd = (distorted.x - K(0, 2) - s * yd) / fx;
  double x = xd, y = yd, D[4] = {1.0, 0.0, 0.0, 1.0};
  if (start) {
    y = (start->y - K(1, 2)) / fy;
    x = (start->x - K(0, 2) - s * y) / fx;
  }
  for (int iteration = 0; iteration < 50; ++iteration) {
    const cv::Point2d d = chessboard_detail::distortNormalised(lens, x, y, D);
    const double ex = d.x - xd, ey = d.y - yd;
    const double det = D[0] * D[3] - D[1] * D[2];
    x -= (D[3] * ex - D[1] * ey) / det;
    y -= (D[0] * ey - D[2] * ex) / det;
    // The residual in pixels (the step is about as large as the residual).
    if (std::abs(fx * ex + s * ey) < 1e-10 && std::abs(fy * ey) < 1e-10) break;
  }
  if (J) {
    // d ideal / d distorted = K_xy * D^-1 * K_xy^-1 for the 2 x 2 part of K,
    // with D from the last step (less than 1e-10 px from the answer).
    const double det = D[0] * D[3] - D[1] * D[2];
    const double inv[4] = {D[3] / det, -D[1] / det, -D[2] / det, D[0] / det};
    const double a[4] = {fx * inv[0] + s * inv[2], fx * inv[1] + s * inv[3], fy * inv[2], fy * inv[3]};
    // times K_xy^-1 = [1/fx, -s/(fx fy); 0, 1/fy]
    J[0] = a[0] / fx;
    J[1] = -a[0] * s / (fx * fy) + a[1] / fy;
    J[2] = a[2] / fx;
    J[3] = -a[2] * s / (fx * fy) + a[3] / fy;
  }
  return {fx * x + s * y + K(0, 2), fy * y + K(1, 2)};
}

struct ChessboardImage {
  cv::Mat image;                         ///< CV_8UC1
  cv::Matx33d boardToImage;              ///< board plane (x, y, 1) -> ideal pixel, OpenCV convention
  std::vector<cv::Point2d> corners;      ///< inner corners (distorted by the lens), row by row (index r * cols + c)
  std::vector<cv::Point3d> boardCorners; ///< the same corners on the board (z = 0)
  int cols = 0;                          ///< inner corners per row
  int rows = 0;                          ///< rows of inner corners
};

/// Homography of a board seen head-on: a square of the board becomes
/// squarePixels pixels, the board centre lands at centre, and the board is
/// turned by angle radians (clockwise on screen, as y points down).
inline cv::Matx33d headOnBoardToImage(double squareSide, double squarePixels, cv::Point2d centre, double angle = 0.0) {
  const double s = squarePixels / squareSide;
  const double c = std::cos(angle) * s;
  const double n = std::sin(angle) * s;
  return cv::Matx33d(c, -n, centre.x, n, c, centre.y, 0.0, 0.0, 1.0);
}

/// Homography of a board placed by a pose: a board point X maps to the camera
/// point R X + t, imaged by the intrinsic matrix K (OpenCV convention).
inline cv::Matx33d poseBoardToImage(const cv::Matx33d& K, const cv::Matx33d& R, const cv::Vec3d& t) {
  const cv::Matx33d planeToCamera(R(0, 0), R(0, 1), t[0], R(1, 0), R(1, 1), t[1], R(2, 0), R(2, 1), t[2]);
  return K * planeToCamera;
}

/// The same from a Rodrigues rotation vector.
inline cv::Matx33d poseBoardToImage(const cv::Matx33d& K, const cv::Vec3d& rvec, const cv::Vec3d& t) {
  cv::Matx33d R;
  cv::Rodrigues(rvec, R);
  return poseBoardToImage(K, R, t);
}

inline cv::Point2d projectBoardPoint(const cv::Matx33d& H, double x, double y) {
  const cv::Vec3d p = H * cv::Vec3d(x, y, 1.0);
  return {p[0] / p[2], p[1] / p[2]};
}

/// Renders the board through boardToImage into an image of the given size.
/// Pixels whose samples look at the board from behind (the plane's far side
/// of the horizon) get the background intensity.
namespace chessboard_detail {

// Integral of the square wave that is +1 on [2k, 2k + 1) * side and -1 on
// [2k + 1, 2k + 2) * side, from 0 to u.
inline double squareWaveIntegral(double u, double side) {
  const double m = std::fmod(u / side, 2.0);
  const double t = m < 0.0 ? m + 2.0 : m;
  return side * (t < 1.0 ? t : 2.0 - t);
}

// Mean of that square wave over [a, b].
inline double squareWaveMean(double a, double b, double side) {
  const double first = std::floor(a / side);
  // Within one square (most samples) the wave is constant.
  if (b - a < 1e-12 * side || first == std::floor(b / side)) return std::fmod(first, 2.0) == 0.0 ? 1.0 : -1.0;
  return (squareWaveIntegral(b, side) - squareWaveIntegral(a, side)) / (b - a);
}

// Share of [a, b] inside [-half, half].
inline double overlap(double a, double b, double half) {
  if (b - a < 1e-300) return std::abs(a) < half ? 1.0 : 0.0;
  return std::max(0.0, std::min(b, half) - std::max(a, -half)) / (b - a);
}

}  // namespace chessboard_detail

inline ChessboardImage renderChessboard(cv::Size size, const cv::Matx33d& boardToImage, const ChessboardStyle& style = {},
                                        const ChessboardLens& lens = {}) {
  const bool bent = !lens.none();
  constexpr int kSuper = 4;
  ChessboardImage out;
  out.boardToImage = boardToImage;
  out.cols = style.squaresX - 1;
  out.rows = style.squaresY - 1;

  const double side = style.squareSide;
  const double halfW = 0.5 * style.squaresX * side;
  const double halfH = 0.5 * style.squaresY * side;
  const double margin = style.marginSquares * side;
  const cv::Matx33d imageToBoard = boardToImage.inv();

  // Samples of output pixel (i, j) lie at i + (k + 0.5) / 4 - 0.5, k = 0..3,
  // symmetric about the pixel centre.
  using namespace chessboard_detail;
  const double step = 1.0 / kSuper;
  const cv::Matx33d& h = imageToBoard;
  const double mid = 0.5 * (style.dark + style.light);
  const double amplitude = 0.5 * (style.dark - style.light);
  cv::Mat sum(size, CV_64FC1, cv::Scalar(0.0));
  for (int row = 0; row < size.height; ++row) {
    double* dst = sum.ptr<double>(row);
    for (int sy = 0; sy < kSuper; ++sy) {
      const double yRow = row + (sy + 0.5) * step - 0.5;
      // Along a row each undistortion starts from the previous sample's,
      // moved by its derivative: Newton then needs a step or two.
      cv::Point2d lastIdeal, lastDistorted;
      double lastU[4] = {1.0, 0.0, 0.0, 1.0};
      bool haveLast = false;
      for (int col = 0; col < size.width; ++col) {
        double acc = 0.0;
        for (int sx = 0; sx < kSuper; ++sx) {
          double x = col + (sx + 0.5) * step - 0.5;
          double y = yRow;
          double U[4] = {1.0, 0.0, 0.0, 1.0};
          if (bent) {
            const cv::Point2d distorted(x, y);
            const cv::Point2d move = distorted - lastDistorted;
            const cv::Point2d start(lastIdeal.x + lastU[0] * move.x + lastU[1] * move.y,
                                    lastIdeal.y + lastU[2] * move.x + lastU[3] * move.y);
            const cv::Point2d ideal = undistortPixel(lens, distorted, U, haveLast ? &start : nullptr);
            lastIdeal = ideal;
            lastDistorted = distorted;
            std::copy(U, U + 4, lastU);
            haveLast = true;
            x = ideal.x;
            y = ideal.y;
          }
          const double P = h(0, 0) * x + h(0, 1) * y + h(0, 2);
          const double Q = h(1, 0) * x + h(1, 1) * y + h(1, 2);
          const double Wh = h(2, 0) * x + h(2, 1) * y + h(2, 2);
          // A sample sees the board's front where its homogeneous scale has
          // the sign of the board centre's depth (the scale of a pose
          // homography is the inverse depth).
          if (!(Wh * boardToImage(2, 2) > 0.0)) {
            acc += style.background;
            continue;
          }
          const double bx = P / Wh, by = Q / Wh;
          // The sample's footprint on the board: the bounding box of its
          // square through the local derivative of the mapping.
          double ex, ey;
          if (!bent) {
            ex = 0.5 * step * (std::abs(h(0, 0) - bx * h(2, 0)) + std::abs(h(0, 1) - bx * h(2, 1))) / std::abs(Wh);
            ey = 0.5 * step * (std::abs(h(1, 0) - by * h(2, 0)) + std::abs(h(1, 1) - by * h(2, 1))) / std::abs(Wh);
          } else {
            // The homography's derivative times the undistortion's.
            const double a00 = (h(0, 0) - bx * h(2, 0)) / Wh, a01 = (h(0, 1) - bx * h(2, 1)) / Wh;
            const double a10 = (h(1, 0) - by * h(2, 0)) / Wh, a11 = (h(1, 1) - by * h(2, 1)) / Wh;
            ex = 0.5 * step * (std::abs(a00 * U[0] + a01 * U[2]) + std::abs(a00 * U[1] + a01 * U[3]));
            ey = 0.5 * step * (std::abs(a10 * U[0] + a11 * U[2]) + std::abs(a10 * U[1] + a11 * U[3]));
          }
          const double x0 = bx - ex, x1 = bx + ex, y0 = by - ey, y1 = by + ey;
          const double inSquares = overlap(x0, x1, halfW) * overlap(y0, y1, halfH);
          const double inBoard = overlap(x0, x1, halfW + margin) * overlap(y0, y1, halfH + margin);
          // Square (i, j) is dark when i + j is even: the product of the two
          // square waves counted from the board's top-left corner.
          const double checker = squareWaveMean(std::max(x0, -halfW) + halfW, std::min(x1, halfW) + halfW, side) *
                                 squareWaveMean(std::max(y0, -halfH) + halfH, std::min(y1, halfH) + halfH, side);
          acc += inSquares * (mid + amplitude * checker) + (inBoard - inSquares) * style.light +
                 (1.0 - inBoard) * style.background;
        }
        dst[col] += acc;
      }
    }
  }
  sum *= 1.0 / (kSuper * kSuper);

  if (style.blurSigma > 0.0) {
    cv::GaussianBlur(sum, sum, cv::Size(0, 0), style.blurSigma, style.blurSigma, cv::BORDER_REFLECT);
  }
  if (style.noiseSigma > 0.0) {
    cv::Mat noise(size, CV_64FC1);
    cv::RNG rng(style.seed);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, style.noiseSigma);
    sum += noise;
  }
  sum.convertTo(out.image, CV_8UC1);  // rounds to nearest and saturates

  for (int r = 0; r < out.rows; ++r) {
    for (int c = 0; c < out.cols; ++c) {
      const double bx = (c - 0.5 * (out.cols - 1)) * side;
      const double by = (r - 0.5 * (out.rows - 1)) * side;
      out.boardCorners.emplace_back(bx, by, 0.0);
      const cv::Point2d ideal = projectBoardPoint(boardToImage, bx, by);
      out.corners.push_back(bent ? distortPixel(lens, ideal) : ideal);
    }
  }
  return out;
}

}  // namespace KRV::Testing
