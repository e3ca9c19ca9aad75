/*
 * Resamples an image through two lookup tables that give, for each output pixel, the position to
 * read in the distorted input. A call checks the calibration, has updateMaps prepare the tables
 * for the image size, then offers the image to remapIf for one pixel type after another until one
 * accepts it. The tables are members that a call may rewrite, so concurrent calls on one object
 * need outside locking.
 */
#include "OpenCV/KRVImageUndistorter.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <typeinfo>

#include "Base/KRVException.h"
#include "DataBases/KRVImageCvMat.h"
#include "DataBases/KRVImageZBuffer.h"
#include "ImageProcessing/KRVPixelCentres.h"

namespace KRV {

namespace {

bool sameTables(const IntrinsicData& cached, const IntrinsicData& wanted, const Resolution& imageSize) {
  return cached.getWidth() == wanted.getWidth() && cached.getHeight() == wanted.getHeight() &&
         cached.getDistortionParameters().getCoefficients() == wanted.getDistortionParameters().getCoefficients() &&
         cached.getResolution() == imageSize;
}

// Returns false when the input is not exactly of type I, so the caller can try the next type; a
// matching input with a different output type throws instead.
template <typename I>
bool remapIf(const Image& input, DataBase* output, const cv::Mat& map1, const cv::Mat& map2) {
  if (typeid(input) != typeid(I)) return false;
  auto* target = dynamic_cast<I*>(output);
  if (!target) throw InternalError("Cannot undistort image. Input and output image have different types.");
  const auto& source = static_cast<const I&>(input);
  // Must come before the output is wrapped: remap writes into an existing matrix of the right size
  // and type, and nothing copies the result back to the target afterwards.
  target->allocate(static_cast<unsigned>(source.getWidth()), static_cast<unsigned>(source.getHeight()));
  cv::Mat in;
  cv::Mat out;
  if constexpr (std::is_same_v<I, ImageZBuffer>) {
    in = zBufferToCvMat(source);
    out = zBufferToCvMat(*target);
  } else {
    in = imageToCvMat(source);
    out = imageToCvMat(*target);
  }
  cv::remap(in, out, map1, map2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  return true;
}

}  // namespace

void ImageUndistorter::updateMaps(const IntrinsicData& intrinsic, const Resolution& imageSize) {
  const uint64_t wi = intrinsic.getResolution().getWidth();
  const uint64_t hi = intrinsic.getResolution().getHeight();
  // Cross-multiplying integers avoids rounding: intrinsics at 1280 x 720 accept a 640 x 360 image,
  // since 1280 * 360 = 720 * 640 = 460800.
  if (wi * imageSize.getHeight() != hi * imageSize.getWidth())
    throw InternalError("Cannot undistort image. The aspect ratio of the image is different from the one of the intrinsic.");
  if (cached_ && sameTables(*cached_, intrinsic, imageSize)) return;

  IntrinsicData atImageSize = intrinsic;
  atImageSize.setResolution(imageSize);
  const double w = static_cast<double>(imageSize.getWidth());
  const double h = static_cast<double>(imageSize.getHeight());
  // OpenCV's maps address pixel (u, v) at the position u, v; the SDK's
  // principal point is in coordinates with pixel centres at i + 0.5.
  const double offset = PixelCentres::kOpenCvOffset;
  // The normalised intrinsics are scaled by the image's size, not their own resolution: a
  // normalised centre of 0.5 at width 640 gives 320, less the offset.
  const cv::Matx33d K(intrinsic.getFxNorm() * w, intrinsic.getSkewNorm() * w, intrinsic.getCxNorm() * w - offset,
                      0.0, intrinsic.getFyNorm() * h, intrinsic.getCyNorm() * h - offset, 0.0, 0.0, 1.0);
  const auto& c = intrinsic.getDistortionParameters().getCoefficients();
  // OpenCV reads the model from the vector's length: the last three of eight coefficients are the
  // rational denominator, so five suffice when those are zero.
  const bool rational = c[5] != 0.0 || c[6] != 0.0 || c[7] != 0.0;
  const cv::Mat distortion = rational ? cv::Mat(8, 1, CV_64F, const_cast<double*>(c.data())).clone()
                                      : cv::Mat(5, 1, CV_64F, const_cast<double*>(c.data())).clone();
  // Passing K also as the new camera matrix keeps focal lengths and principal point, so the output
  // may have black areas where no input pixel maps.
  cv::initUndistortRectifyMap(K, distortion, cv::Matx33d::eye(), K,
                              cv::Size(static_cast<int>(imageSize.getWidth()), static_cast<int>(imageSize.getHeight())),
                              CV_16SC2, map1_, map2_);
  cached_ = atImageSize;
  ++builds_;
}

void ImageUndistorter::undistort(const Image& input, const IntrinsicData& intrinsic, DataBase* output,
                                 IntrinsicData& outputIntrinsic) {
  if (!intrinsic.getCalibrated())
    throw NoCameraIntrinsicException("Cannot undistort image. No camera intrinsic was provided.");
  updateMaps(intrinsic, input.getResolution());
  // The chain stops at the first type that matches.
  if (!remapIf<ImageGREY>(input, output, map1_, map2_) && !remapIf<ImageRGB>(input, output, map1_, map2_) &&
      !remapIf<ImageRGBA>(input, output, map1_, map2_) && !remapIf<ImageZBuffer>(input, output, map1_, map2_))
    throw InternalError("Cannot undistort image. Input image type is not supported.");
  // Cannot be null here: a successful remapIf has already cast the output to an image type.
  auto* image = dynamic_cast<Image*>(output);
  image->setTimeStamp(input.getTimeStamp());
  outputIntrinsic = intrinsic;
  outputIntrinsic.setResolution(image->getResolution());
  outputIntrinsic.setDistortionParameters(LensDistortionPerspective());
}

}  // namespace KRV
