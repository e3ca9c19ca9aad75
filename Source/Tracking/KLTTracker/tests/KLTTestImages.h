#pragma once

// Grey test frames for the KLT tests: noise and exact shifts of one smooth
// multi-scale texture (made 4× larger and area-reduced, so that shifts in
// quarter pixels are exact).

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/core/matx.hpp>

#include "DataBases/KRVImage.h"

namespace KRV::Testing {

std::shared_ptr<ImageGREY> greyFromMat(const cv::Mat& mat);
std::shared_ptr<ImageGREY> uniformGrey(unsigned width, unsigned height, uint8_t value);

/// The camera image of a 4× texture seen through `cameraFromTexture` (4×
/// texture pixels to camera pixels), rendered at 4× and area-reduced with
/// pixel centres at integer positions, then mapped to value·gain + bias.
cv::Mat renderThroughHomography(const cv::Mat& texture, const cv::Matx33d& cameraFromTexture, cv::Size size,
                                double background, double gain = 1.0, double bias = 0.0);

/// A smooth random texture of (width + 2·margin) × (height + 2·margin)
/// pixels at 4× resolution, as floats.
class SupersampledTexture {
 public:
  SupersampledTexture(int width, int height, int margin, unsigned seed);
  /// The frame whose content is the base frame moved by (dx, dy) pixels;
  /// dx and dy must be multiples of 0.25 within the margin.
  cv::Mat frame(double dx, double dy) const;
  /// Pixels of frame(0, 0) to pixels of the 4× texture.
  cv::Matx33d textureFromFrame() const;
  /// The 4× texture itself (floats).
  const cv::Mat& texture() const { return big_; }

 private:
  int width_, height_, margin_;
  cv::Mat big_;
};

}  // namespace KRV::Testing
