#pragma once

// DeviceEventTest_v1: a device node without a camera. It publishes a fixed
// 4 x 4 RGBA image ("image") and guessed intrinsics for that size
// ("intrinsic") every frame, so a tracker configuration can run the pipeline
// and its events without any image source (image source type "EventTest").
// The "intrinsic" input replaces the intrinsics object.

#include <memory>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class ImageRGBA;

class KW_EXPORT DeviceEventTest_v1 : public DevicePipelineInterface {
 public:
  DeviceEventTest_v1();
  ~DeviceEventTest_v1() override;

  InitIssueList load(const Json::Value& parameters) override;
  bool apply() override;
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;
  void setIntrinsicData(std::shared_ptr<IntrinsicDataPerspective> intrinsic);

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  std::shared_ptr<ImageRGBA> image_;
  std::shared_ptr<IntrinsicDataPerspective> intrinsic_;
};

}  // namespace KRV
