#pragma once

// Zero-copy OpenCV views of images: matrix headers over the image's own pixel
// memory, valid while the image exists and is not reallocated.

#include <opencv2/core/mat.hpp>

#include "Base/KRVExport.h"

namespace KRV {

class Image;
class ImageZBuffer;

/// ImageRGB CV_8UC3, ImageRGBA CV_8UC4, ImageGREY CV_8UC1, ImageGREY32 CV_32SC1,
/// ImageFLOAT CV_32FC1, ImageDOUBLE CV_64FC1, ImageZBuffer as zBufferToCvMat;
/// any other class throws InternalError "ImageType is not supported".
KW_EXPORT cv::Mat imageToCvMat(const Image& image);
KW_EXPORT cv::Mat zBufferToCvMat(const ImageZBuffer& image);

}  // namespace KRV
