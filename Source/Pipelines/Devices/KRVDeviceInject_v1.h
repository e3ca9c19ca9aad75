#pragma once

// DeviceInject_v1: the image source of hosts that own the camera (image
// source type "inject"). The host hands in images ("imageIn") and, when it
// has them, intrinsics ("intrinsic") and a camera pose ("extrinsic", the
// external SLAM input); each step preprocesses the last image with the time
// stamp the host set last ("setTimestamp") or the current time.

#include <json/value.h>

#include "Devices/Preprocessing/KRVImagePreprocessing.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class KW_EXPORT DeviceInject_v1 : public DevicePipelineInterface {
 public:
  DeviceInject_v1();
  ~DeviceInject_v1() override;

  InitIssueList load(const Json::Value& parameters) override;
  bool apply() override;
  /// "setTimestamp" {"timestamp": seconds}: the time stamp of every later step.
  Json::Value processJsonCommand(const JsonCommandDescription& command) override;
  /// The tracking image.
  std::shared_ptr<Image> getImage() override;
  /// The pose set on "extrinsic" (shared with the host's object).
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  /// The tracking intrinsics.
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;

  void setImage(std::shared_ptr<Image> image);
  void setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> intrinsic);
  void setExtrinsic(std::shared_ptr<ExtrinsicData> extrinsic);

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  std::shared_ptr<Image> inputImage() { return preprocessing_.getInputImage(); }
  std::shared_ptr<Image> displayImage() { return preprocessing_.getDisplayImage(); }
  std::shared_ptr<IntrinsicDataPerspective> displayIntrinsic() { return preprocessing_.getDisplayIntrinsic(); }

  ImagePreprocessing preprocessing_;
  std::shared_ptr<ExtrinsicData> extrinsic_;
  double timeStamp_ = 0.0;
  bool timeStampSet_ = false;
};

}  // namespace KRV
