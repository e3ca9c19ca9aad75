/*
 * Makes grey images with known content and known geometry for the tracker tests. Textures and
 * warped views are handled at four times the final resolution and averaged down in 4 × 4 blocks,
 * which is why the offset 1.5 recurs: it is the centre of such a block. A texture's frame and its
 * matrix to texture pixels use the same margin and offset, so they have to change together.
 */
#include "KLTTestImages.h"

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <random>

namespace KRV::Testing {

std::shared_ptr<ImageGREY> greyFromMat(const cv::Mat& mat) {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(static_cast<unsigned>(mat.cols), static_cast<unsigned>(mat.rows));
  for (int y = 0; y < mat.rows; ++y)
    for (int x = 0; x < mat.cols; ++x) image->getPixels()[y * mat.cols + x].value = mat.at<uint8_t>(y, x);
  return image;
}

std::shared_ptr<ImageGREY> uniformGrey(unsigned width, unsigned height, uint8_t value) {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(width, height);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i) image->getPixels()[i].value = value;
  return image;
}

cv::Mat renderThroughHomography(const cv::Mat& texture, const cv::Matx33d& cameraFromTexture, cv::Size size,
                                double background, double gain, double bias) {
  // Output pixel x averages the large pixels 4x to 4x + 3, centred on 4x + 1.5: pixel 2 covers 8
  // to 11, centre 9.5.
  const cv::Matx33d big(4.0, 0.0, 1.5, 0.0, 4.0, 1.5, 0.0, 0.0, 1.0);
  cv::Mat warped, reduced, grey;
  cv::warpPerspective(texture, warped, cv::Mat(big * cameraFromTexture), cv::Size(4 * size.width, 4 * size.height),
                      cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(background));
  cv::resize(warped, reduced, size, 0, 0, cv::INTER_AREA);
  // The conversion rounds and clips to 0..255, and the background passes through gain and bias as
  // well.
  reduced.convertTo(grey, CV_8U, gain, bias);
  return grey;
}

SupersampledTexture::SupersampledTexture(int width, int height, int margin, unsigned seed)
    : width_(width), height_(height), margin_(margin) {
  const cv::Size size(4 * (width + 2 * margin), 4 * (height + 2 * margin));
  big_ = cv::Mat::zeros(size, CV_32F);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  // Octaves of smoothly interpolated noise, cells of 64 down to 2 pixels.
  double weight = 1.0;
  for (int cell = 64; cell >= 2; cell /= 2, weight *= 0.6) {
    // The three extra cells make up for the integer division, so the enlarged noise covers the
    // whole texture before it is cropped.
    cv::Mat coarse(size.height / (4 * cell) + 3, size.width / (4 * cell) + 3, CV_32F);
    for (int y = 0; y < coarse.rows; ++y)
      for (int x = 0; x < coarse.cols; ++x) coarse.at<float>(y, x) = uniform(random);
    cv::Mat fine;
    cv::resize(coarse, fine, cv::Size(coarse.cols * 4 * cell, coarse.rows * 4 * cell), 0, 0, cv::INTER_CUBIC);
    big_ += weight * fine(cv::Rect(0, 0, size.width, size.height));
  }
  cv::normalize(big_, big_, 10.0, 245.0, cv::NORM_MINMAX);
}

cv::Matx33d SupersampledTexture::textureFromFrame() const {
  const double offset = 4.0 * margin_ + 1.5;
  return {4.0, 0.0, offset, 0.0, 4.0, offset, 0.0, 0.0, 1.0};
}

cv::Mat SupersampledTexture::frame(double dx, double dy) const {
  // Moving the content right means reading further left: with margin 16 and dx = 1.5 the window
  // starts at 64 − 6 = 58. A shift beyond the margin puts the rectangle outside the texture, which
  // OpenCV rejects with an exception.
  const int ox = 4 * margin_ - static_cast<int>(std::lround(4.0 * dx));
  const int oy = 4 * margin_ - static_cast<int>(std::lround(4.0 * dy));
  cv::Mat reduced;
  cv::resize(big_(cv::Rect(ox, oy, 4 * width_, 4 * height_)), reduced, cv::Size(width_, height_), 0, 0,
             cv::INTER_AREA);
  cv::Mat grey;
  reduced.convertTo(grey, CV_8U);
  return grey;
}

}  // namespace KRV::Testing
