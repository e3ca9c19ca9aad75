#pragma once

// Grey test frames for the KLT tests: noise and exact shifts of one smooth
// multi-scale texture (made 4× larger and area-reduced, so that shifts in
// quarter pixels are exact).

#include <memory>
#include <opencv2/core.hpp>

#include "DataBases/KRVImage.h"

namespace KRV::Testing {

std::shared_ptr<ImageGREY> greyFromMat(const cv::Mat& mat);
std::shared_ptr<ImageGREY> uniformGrey(unsigned width, unsigned height, uint8_t value);

/// A smooth random texture of (width + 2·margin) × (height + 2·margin)
/// pixels at 4× resolution, as floats.
class SupersampledTexture {
 public:
  SupersampledTexture(int width, int height, int margin, unsigned seed);
  /// The frame whose content is the base frame moved by (dx, dy) pixels;
  /// dx and dy must be multiples of 0.25 within the margin.
  cv::Mat frame(double dx, double dy) const;
  /// The 4× texture itself (floats).
  const cv::Mat& texture() const { return big_; }

 private:
  int width_, height_, margin_;
  cv::Mat big_;
};

}  // namespace KRV::Testing
