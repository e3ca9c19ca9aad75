#pragma once

// DeviceImageSequence_v1: plays a recorded image sequence instead of a live
// camera (image source type "imageSequence"). Every step delivers the next
// recorded frame, its intrinsics, the pose recorded with it and, when asked,
// its depth image; the sequence loops forever.

#include <optional>

#include <json/value.h>

#include "Devices/KRVDeviceDepthImageInterface.h"
#include "Devices/KRVImageSequenceSource.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class KW_EXPORT DeviceImageSequence_v1 : public DevicePipelineInterface, public DeviceDepthImageInterface {
 public:
  DeviceImageSequence_v1();
  ~DeviceImageSequence_v1() override;

  InitIssueList load(const Json::Value& parameters) override;
  bool apply() override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  /// The display image.
  std::shared_ptr<Image> getImage() override;
  /// Always empty: the recorded pose is on "extrinsicSlam".
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  /// The display intrinsics.
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;
  std::shared_ptr<CalibratedImage> getCalibratedDepthImage() override;

  const std::optional<ImageSequenceSource>& getSource() const { return source_; }

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  std::shared_ptr<Image> outputImage() { return outputs_.image; }
  std::shared_ptr<IntrinsicDataPerspective> outputIntrinsic() { return outputs_.intrinsic; }
  std::shared_ptr<Image> outputImageDisplay() { return outputs_.imageDisplay; }
  std::shared_ptr<IntrinsicDataPerspective> outputIntrinsicDisplay() { return outputs_.intrinsicDisplay; }
  std::shared_ptr<ExtrinsicData> outputExtrinsic() { return outputs_.extrinsic; }

  std::optional<ImageSequenceSource> source_;
  ImageSequenceOutputs outputs_;
};

}  // namespace KRV
