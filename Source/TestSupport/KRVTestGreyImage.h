#pragma once

// A rendered grey picture (CV_8UC1) as the SDK's grey image, for tests that
// draw their scenes with OpenCV.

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

}  // namespace KRV::Testing
