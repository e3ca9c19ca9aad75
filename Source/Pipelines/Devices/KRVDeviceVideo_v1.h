#pragma once

// DeviceVideo_v1: plays a video file as a camera (image source type "video"),
// one frame per pipeline step, looping at the end. Each frame is optionally
// undistorted and scaled down to the tracking size.

#include <optional>

#include <json/value.h>

#include "OpenCV/KRVImageUndistorter.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "VideoReader/KRVVideoReader.h"

namespace KRV {

class KW_EXPORT DeviceVideo_v1 : public DevicePipelineInterface {
 public:
  DeviceVideo_v1();
  ~DeviceVideo_v1() override;

  InitIssueList load(const Json::Value& parameters) override;
  bool apply() override;
  /// The tracking image.
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  /// The tracking intrinsics.
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  std::shared_ptr<Image> displayImage() { return imageDisplay_; }
  std::shared_ptr<IntrinsicDataPerspective> displayIntrinsic() { return intrinsicDisplay_; }

  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> imageDisplay_;
  std::shared_ptr<IntrinsicDataPerspective> intrinsic_;
  std::shared_ptr<IntrinsicDataPerspective> intrinsicDisplay_;
  std::optional<VideoReader> reader_;
  IntrinsicData cameraIntrinsic_;
  Resolution trackingResolution_{0, 0};
  std::optional<ImageUndistorter> undistorter_;
};

}  // namespace KRV
