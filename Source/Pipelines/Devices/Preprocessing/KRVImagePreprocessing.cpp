/*
 * Turns one camera's input image into a display pair and a smaller tracking pair, each an image
 * with matching intrinsics. The setters only store the image, calibration and pose; `process` does
 * the work, so they must come before it. The tracking pair is derived from the display pair, which
 * makes the order inside `process` matter. The output objects are allocated once and rewritten for
 * every frame.
 */
#include "Devices/Preprocessing/KRVImagePreprocessing.h"

#include <algorithm>
#include <typeinfo>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"
#include "DataBases/KRVImageFunctions.h"
#include "ImageProcessing/KRVImageHelper.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/Pipelines/Devices/Preprocessing/KRVImagePreprocessing";

template <typename I>
std::shared_ptr<Image> sized(const Resolution& size) {
  auto image = std::make_shared<I>();
  image->allocate(size);
  return image;
}

}  // namespace

ImagePreprocessing::ImagePreprocessing()
    : inputIntrinsic_(std::make_shared<IntrinsicDataPerspective>()),
      displayIntrinsic_(std::make_shared<IntrinsicDataPerspective>()),
      trackingIntrinsic_(std::make_shared<IntrinsicDataPerspective>()),
      extrinsic_(std::make_shared<ExtrinsicData>()) {}

// Delegates first so that the intrinsic and pose objects exist before they are written through
// here. The pixel type picked by `rgba` also decides which images `setInputImage` can share later.
ImagePreprocessing::ImagePreprocessing(const DeviceConfig::PreprocessingConfig& config,
                                       const DeviceConfig::CommonData& common, bool rgba)
    : ImagePreprocessing() {
  common_ = common;
  inputIntrinsic_->getIntrinsicData() = config.calibration;
  *extrinsic_ = config.extrinsic;
  const Resolution size = config.calibration.getResolution();
  const Resolution reduced = trackingSize(size, common_);
  input_ = rgba ? sized<ImageRGBA>(size) : sized<ImageGREY>(size);
  display_ = rgba ? sized<ImageRGBA>(size) : sized<ImageGREY>(size);
  tracking_ = rgba ? sized<ImageRGBA>(reduced) : sized<ImageGREY>(reduced);
  if (config.undistort) undistorter_.emplace();
  source_ = config.source;
}

Resolution ImagePreprocessing::trackingSize(const Resolution& size, const DeviceConfig::CommonData& common) {
  if (common.smartDownsamplingDisabled) return size;
  const uint64_t s = common.trackingImageSize;
  // Taking the largest of limit, width and height means a frame is never enlarged. At a limit of
  // 640, 1280 x 720 gives m = 1280 and 640 x 360, while 320 x 240 gives m = 640 and stays as it
  // is.
  const uint64_t m = std::max({s, size.getWidth(), size.getHeight()});
  // Reached only when the limit and both sides are zero; avoids dividing by zero below.
  if (m == 0) return Resolution(0, 0);
  // A side that rounds down to nothing (a 4000 x 3 frame at 640 gives
  // 640 x 0) keeps one pixel: an empty tracking image cannot be resized to.
  const auto side = [&](uint64_t n) -> uint64_t { return n == 0 ? 0 : std::max<uint64_t>(1, n * s / m); };
  return Resolution(side(size.getWidth()), side(size.getHeight()));
}

void ImagePreprocessing::setInputImage(const std::shared_ptr<Image>& image) {
  if (!image) return;
  // Compares the exact dynamic type, so an image of a derived class is converted, not shared. A
  // null image, or an instance without images, leaves everything unchanged.
  if (input_ && typeid(*image) == typeid(*input_)) {
    input_ = image;
    return;
  }
  if (input_) ImageFunctions::copyImage(*image, *input_);
}

void ImagePreprocessing::setCalibration(const IntrinsicData& intrinsic, const ExtrinsicData& extrinsic) {
  // The new values win whatever the source was; the source only decides about the note. It is not
  // changed here, so later calls log again.
  if (source_ == DeviceConfig::CalibrationSource::Configuration)
    KRV_LOG(LOG_DEBUG, kLogSource, "CalibrationData was already provided by configuration. This is overwritten now.\n");
  inputIntrinsic_->getIntrinsicData() = intrinsic;
  *extrinsic_ = extrinsic;
}

void ImagePreprocessing::setIntrinsic(const IntrinsicDataPerspective& intrinsic) {
  if (source_ == DeviceConfig::CalibrationSource::Configuration)
    KRV_LOG(LOG_DEBUG, kLogSource,
            "CalibrationData was already provided by configuration. This is partially overwritten now.\n");
  *inputIntrinsic_ = intrinsic.getIntrinsicData();
  // Only the plain intrinsic data is assigned above, so the time stamp is carried over separately.
  inputIntrinsic_->setTimeStamp(intrinsic.getTimeStamp());
}

void ImagePreprocessing::setExtrinsic(const ExtrinsicData& extrinsic) {
  if (source_ == DeviceConfig::CalibrationSource::Configuration)
    KRV_LOG(LOG_DEBUG, kLogSource,
            "CalibrationData was already provided by configuration. This is partially overwritten now.\n");
  *extrinsic_ = extrinsic;
}

void ImagePreprocessing::process(double timeStamp) {
  // A default-constructed instance has no images to work on.
  if (!input_) throw InternalError("ImageHelper::resize: Input image has size 0");
  const Resolution size = input_->getResolution();
  const Resolution reduced = trackingSize(size, common_);
  // A reference to the stored calibration: the adaptation below is written back, so further frames
  // of the same size skip it. Another size change starts from the adapted values, not from the
  // configured ones.
  IntrinsicData& calibration = inputIntrinsic_->getIntrinsicData();
  if (size != calibration.getResolution() && size.getWidth() != 0 && size.getHeight() != 0)
    calibration = IntrinsicDataHelper::getCroppedInOneDimensionAndScaledIntrinsic(calibration, size);
  if (undistorter_) {
    // An empty frame skips the undistortion and leaves the display pair as it was.
    if (size.getWidth() != 0 && size.getHeight() != 0) {
      IntrinsicData undistorted;
      undistorter_->undistort(*input_, calibration, display_.get(), undistorted);
      *displayIntrinsic_ = undistorted;
    }
  } else {
    ImageFunctions::copyImage(*input_, *display_);
    *displayIntrinsic_ = calibration;
  }
  // Reads the display image, so it has to follow the branch above; tracking therefore sees
  // undistorted pixels whenever undistortion is on.
  ImageHelper::resize(*display_, *tracking_, reduced, 0);
  *trackingIntrinsic_ = IntrinsicDataHelper::getScaledIntrinsic(displayIntrinsic_->getIntrinsicData(), reduced);
  // Stamped last, after the assignments above have replaced the contents. The input image and
  // input intrinsics keep their own stamps.
  displayIntrinsic_->setTimeStamp(timeStamp);
  display_->setTimeStamp(timeStamp);
  trackingIntrinsic_->setTimeStamp(timeStamp);
  tracking_->setTimeStamp(timeStamp);
  extrinsic_->setTimeStamp(timeStamp);
}

// Shares the tracking image, so the view shows the frame of the latest `process`; on a
// default-constructed instance the image pointer is null.
Pipeline::MultiViewFrame::View ImagePreprocessing::getView() const {
  return {tracking_, trackingIntrinsic_->getIntrinsicData(), extrinsic_->getTransform()};
}

}  // namespace KRV
