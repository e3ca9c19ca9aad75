/*
 * Reads a video frame per step, removes lens distortion if configured, and keeps the full-size
 * result for display and a scaled copy for tracking. load() opens the file and fixes both sizes
 * and both intrinsics once; apply() only replaces pixels and relies on those values.
 */
#include "Devices/KRVDeviceVideo_v1.h"

#include <opencv2/imgproc.hpp>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImageCvMat.h"
#include "DataBases/KRVJsonUtils.h"
#include "Devices/KRVDeviceConfig.h"
#include "ImageProcessing/KRVImageHelper.h"

namespace KRV {

DeviceVideo_v1::DeviceVideo_v1() {
  using Self = DeviceVideo_v1;
  namespace Keys = Pipeline::AutoConnect::Keys;
  addGetter(Keys::image, makeGetter<Self, Image>(this, &Self::getImage));
  addGetter(Keys::imageDisplay, makeGetter<Self, Image>(this, &Self::displayImage));
  addGetter(Keys::intrinsic, makeGetter<Self, IntrinsicDataPerspective>(this, &Self::getIntrinsicData));
  addGetter(Keys::intrinsicDisplay, makeGetter<Self, IntrinsicDataPerspective>(this, &Self::displayIntrinsic));
}

DeviceVideo_v1::~DeviceVideo_v1() = default;

InitIssueList DeviceVideo_v1::load(const Json::Value& parameters) {
  InitIssueList issues;
  const DeviceConfig::CommonData common = DeviceConfig::parseCommonData(parameters, issues);
  const DeviceConfig::ImageSourceData data = DeviceConfig::parseImageSourceData(parameters, issues);
  // The uri is required and read before any member changes, so a missing one leaves an earlier
  // setup intact.
  const std::string uri = Parameter::getOrThrow<std::string>(parameters, "uri");
  if (data.deviceID) {
    Pipeline::DeviceInfo info;
    info.deviceID = *data.deviceID;
    info.cameraName = getDeviceInfo()->cameraName;
    setDeviceInfo(info);
  }
  reader_.reset();
  reader_.emplace(uri);
  const Resolution size = reader_->getResolution();
  // A configured calibration is scaled to the size of the video; without one, the intrinsics are
  // guessed from that size.
  const IntrinsicData& configured = data.preprocessing.calibration;
  cameraIntrinsic_ = configured.getCalibrated() ? IntrinsicDataHelper::getScaledIntrinsic(configured, size)
                                                : IntrinsicData::makeGuessed(size);
  // A configured size of 0 is raised to 1 before the downscaling. With smart downsampling
  // disabled, a 1280x720 video is tracked at 1280x720.
  trackingResolution_ = common.smartDownsamplingDisabled
                            ? size
                            : ImageHelper::getDownscaledSize(size, std::max<uint64_t>(common.trackingImageSize, 1));
  // A copy without distortion, matching undistorted frames; cameraIntrinsic_ keeps its distortion
  // because the undistortion maps are computed from it.
  IntrinsicData display = cameraIntrinsic_;
  display.setResolution(size);
  display.setDistortionParameters(LensDistortionPerspective());
  intrinsicDisplay_ = std::make_shared<IntrinsicDataPerspective>(display);
  undistorter_.reset();
  if (data.preprocessing.undistort) undistorter_.emplace();
  image_ = std::make_shared<ImageRGBA>();
  imageDisplay_ = std::make_shared<ImageRGBA>();
  intrinsic_ = std::make_shared<IntrinsicDataPerspective>(
      IntrinsicDataHelper::getScaledIntrinsic(display, trackingResolution_));
  return issues;
}

bool DeviceVideo_v1::apply() {
  if (!reader_) throw InternalError("DeviceVideo_v1::apply: the node has not been loaded");
  std::shared_ptr<ImageRGBA> frame = reader_->readImage();
  if (undistorter_) {
    undistorter_->updateMaps(cameraIntrinsic_, frame->getResolution());
    auto undistorted = std::make_shared<ImageRGBA>();
    // The target needs its final size beforehand: cv::remap reallocates a destination that doesn't
    // fit, and the pixels would then miss this image.
    undistorted->allocateForOverwrite(frame->getResolution());
    cv::Mat out = imageToCvMat(*undistorted);
    cv::remap(imageToCvMat(*frame), out, undistorter_->getMap1(), undistorter_->getMap2(), cv::INTER_LINEAR,
              cv::BORDER_CONSTANT, cv::Scalar::all(0));
    // The remapping moves pixels only, so the time stamp has to be carried over by hand.
    undistorted->setTimeStamp(frame->getTimeStamp());
    frame = undistorted;
  }
  imageDisplay_ = frame;
  // Writes into the image object created by load(), so a pointer from getImage() shows new content
  // after each step, whereas imageDisplay_ points to another frame.
  ImageHelper::resize(*imageDisplay_, *image_, trackingResolution_, 0);
  return true;
}

std::shared_ptr<Image> DeviceVideo_v1::getImage() { return image_; }
std::shared_ptr<ExtrinsicData> DeviceVideo_v1::getExtrinsicData() { return nullptr; }
std::shared_ptr<IntrinsicDataPerspective> DeviceVideo_v1::getIntrinsicData() { return intrinsic_; }
Json::Value DeviceVideo_v1::getTrackingStateJsonInternal() { return Json::Value(Json::objectValue); }

}  // namespace KRV
