#pragma once

// CubeTracker_v1: the tracker node that follows a calibration cube of
// ChArUco boards. Every step it detects the boards in the grey camera image,
// estimates the camera-from-cube pose and reports the cube as "tracked" or
// "lost" with the number of corner correspondences.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "Trackers/KRVCubePoseEstimation.h"

namespace KRV {

class KW_EXPORT CubeTracker_v1 : public TrackerPipelineInterface {
 public:
  CubeTracker_v1();
  ~CubeTracker_v1() override;

  /// Reads "parameters" (the cube by "CubeSpecificationURI" or "CubeSerial").
  InitIssueList load(const Json::Value& configuration) override;
  bool init() override;
  /// One detection and pose estimate; before load the cube is lost.
  bool apply() override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;

  std::shared_ptr<ImageRGBA> getDebugImage();
  const CubeTrackerConfig& getConfig() const { return config; }
  uint64_t getNumberOfCorrespondences() const { return numberOfCorrespondences; }

  void setImageInput(std::shared_ptr<Image> image);
  void setImageDisplay(std::shared_ptr<Image> image);
  void setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> intrinsic);
  void setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> intrinsic);

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  CubeTrackerConfig config;
  CubeInput input;
  EuclideanTransform pose;
  std::optional<ImageRGBA> debugImage;
  uint64_t numberOfCorrespondences = 0;
  std::shared_ptr<CharucoCube> cube;
  std::shared_ptr<ImageRGBA> displayImage;
  IntrinsicData displayIntrinsic;
};

}  // namespace KRV
