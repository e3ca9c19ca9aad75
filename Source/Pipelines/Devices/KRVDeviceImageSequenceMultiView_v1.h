#pragma once

// DeviceImageSequenceMultiView_v1: one recorded image sequence per camera of
// a rig, played in lock step (image source type "imageSequenceMultiView").
// Every step delivers the next frame of every camera on indexed ports
// ("image_i", "image_rgb_i", "intrinsic_i", "relativeExtrinsic_i") and as one
// multi-view frame ("multiViewFrame").

#include <vector>

#include <json/value.h>

#include "Devices/KRVImageSequenceSource.h"
#include "Pipelines/KRVMultiViewFrame.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class KW_EXPORT DeviceImageSequenceMultiView_v1 : public DevicePipelineInterface {
 public:
  DeviceImageSequenceMultiView_v1();
  ~DeviceImageSequenceMultiView_v1() override;

  InitIssueList load(const Json::Value& parameters) override;
  bool apply() override;
  /// The first camera's sequence attributes, else the base class's.
  bool getAttribute(const std::string& name, std::string* value) const override;
  /// Sequence attributes go to every camera.
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  /// Camera 0's tracking image.
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  /// Camera 0's tracking intrinsics.
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;

  std::shared_ptr<Pipeline::MultiViewFrame> getMultiViewFrame();
  /// Each logs a WARNING and gives nothing for an index beyond the cameras.
  std::shared_ptr<ImageRGBA> getCameraImage(std::size_t index);
  /// A new RGB copy of the tracking image on every call.
  std::shared_ptr<ImageRGB> getCameraImageRGB(std::size_t index);
  std::shared_ptr<IntrinsicDataPerspective> getCameraIntrinsic(std::size_t index);
  std::shared_ptr<ExtrinsicData> getCameraRelativeExtrinsic(std::size_t index);

  std::size_t getCameraCount() const { return cameras_.size(); }

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  bool checkIndex(std::size_t index, const char* what) const;

  std::vector<ImageSequenceSource> cameras_;
  std::vector<ImageSequenceOutputs> outputs_;
};

}  // namespace KRV
