#pragma once
// Rendered ChArUco boards for the detection tests: OpenCV draws the board
// fronto-parallel at `pixelsPerSquare`, a homography places it in the
// image, then Gaussian blur and noise. The true image position of a board
// point follows from the same homography (pixel centres at integers).
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "ChArUco/KRVCharucoBoard.h"
#include "DataBases/KRVImage.h"

namespace ChArUcoTest {

struct Placement {
  /// Where the board's four outer corners land in the image (pixels).
  cv::Point2f topLeft, topRight, bottomRight, bottomLeft;
};

struct RenderedBoard {
  /// Board metres to image pixels.
  cv::Matx33d boardToImage;
  cv::Point2d project(double x, double y) const {
    const cv::Vec3d p = boardToImage * cv::Vec3d(x, y, 1.0);
    return {p[0] / p[2], p[1] / p[2]};
  }
};

/// Draws `board` into `image` (CV_8UC1, white background) at `placement`.
inline RenderedBoard renderBoard(const KRV::CharucoBoard& board, cv::Mat& image, const Placement& placement,
                                 int pixelsPerSquare = 60) {
  const int w = board.getNbSquaresX() * pixelsPerSquare, h = board.getNbSquaresY() * pixelsPerSquare;
  cv::Mat flat;
  board.getCVCharucoBoard()->draw(cv::Size(w, h), flat, 0, 1);
  // Drawn pixel (c, r) covers [c - 0.5, c + 0.5]: the board's edge lies at -0.5.
  const std::vector<cv::Point2f> from = {{-0.5f, -0.5f}, {w - 0.5f, -0.5f}, {w - 0.5f, h - 0.5f}, {-0.5f, h - 0.5f}};
  const std::vector<cv::Point2f> to = {placement.topLeft, placement.topRight, placement.bottomRight,
                                       placement.bottomLeft};
  const cv::Matx33d flatToImage = cv::getPerspectiveTransform(from, to);
  cv::Mat warped(image.size(), CV_8UC1, cv::Scalar(0));
  cv::Mat mask(image.size(), CV_8UC1, cv::Scalar(0));
  cv::warpPerspective(flat, warped, flatToImage, image.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
  cv::warpPerspective(cv::Mat(flat.size(), CV_8UC1, cv::Scalar(255)), mask, flatToImage, image.size(),
                      cv::INTER_NEAREST, cv::BORDER_CONSTANT, 0);
  warped.copyTo(image, mask);
  const double ppm = pixelsPerSquare / board.getSquaresSize();
  const cv::Matx33d metresToFlat(ppm, 0, -0.5, 0, ppm, -0.5, 0, 0, 1);
  return RenderedBoard{flatToImage * metresToFlat};
}

/// Blur of sigma `blur` pixels, then Gaussian noise of sigma `noise` grey levels.
inline void degrade(cv::Mat& image, double blur, double noise, unsigned seed = 5) {
  if (blur > 0) cv::GaussianBlur(image, image, cv::Size(0, 0), blur);
  if (noise > 0) {
    cv::Mat n(image.size(), CV_32F);
    cv::RNG rng(seed);
    rng.fill(n, cv::RNG::NORMAL, 0.0, noise);
    cv::Mat f;
    image.convertTo(f, CV_32F);
    f += n;
    f.convertTo(image, CV_8UC1);
  }
}

inline KRV::ImageGREY toImage(const cv::Mat& mat) {
  KRV::ImageGREY image;
  image.allocate(unsigned(mat.cols), unsigned(mat.rows));
  for (int r = 0; r < mat.rows; ++r)
    std::memcpy(reinterpret_cast<uint8_t*>(image.getPixels()) + std::size_t(r) * std::size_t(mat.cols), mat.ptr(r),
                std::size_t(mat.cols));
  return image;
}

}  // namespace ChArUcoTest
