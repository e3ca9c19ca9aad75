#pragma once

// A rendered grey picture (CV_8UC1) as the SDK's grey or RGBA image, for
// tests that draw their scenes with OpenCV.

#include <cstddef>
#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageCvMat.h"

namespace KRV::Testing {

inline std::shared_ptr<ImageGREY> greyImageOf(const cv::Mat& mat) {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(static_cast<unsigned>(mat.cols), static_cast<unsigned>(mat.rows));
  mat.copyTo(imageToCvMat(*image));
  return image;
}

// The grey picture as an opaque RGBA image, each pixel's grey value in its
// three colour channels.
inline std::shared_ptr<ImageRGBA> rgbaImageOf(const cv::Mat& grey) {
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(uint64_t(grey.cols), uint64_t(grey.rows));
  for (int r = 0; r < grey.rows; ++r)
    for (int c = 0; c < grey.cols; ++c) {
      const uint8_t v = grey.at<uint8_t>(r, c);
      image->getPixels()[size_t(r) * size_t(grey.cols) + size_t(c)] = PixelRGBA{v, v, v, 255};
    }
  return image;
}

}  // namespace KRV::Testing
