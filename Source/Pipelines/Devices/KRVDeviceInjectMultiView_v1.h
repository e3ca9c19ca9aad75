#pragma once

// DeviceInjectMultiView_v1: the injection node for a rig of cameras (image
// source type "injectMultiView"). The host hands one image, and optionally
// intrinsics and a camera pose, per camera to indexed inputs; each camera has
// its own preprocessing, and the results appear on indexed outputs and as one
// multi-view frame. The attribute "cameras" changes the rig at run time.

#include <vector>

#include <json/value.h>

#include "Devices/Preprocessing/KRVImagePreprocessing.h"
#include "Pipelines/KRVMultiViewFrame.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class KW_EXPORT DeviceInjectMultiView_v1 : public DevicePipelineInterface {
 public:
  /// One camera as it is configured.
  struct CameraCalibration {
    IntrinsicData intrinsic;
    ExtrinsicData extrinsic;
    DeviceConfig::CalibrationSource source = DeviceConfig::CalibrationSource::None;
  };

  DeviceInjectMultiView_v1();
  ~DeviceInjectMultiView_v1() override;

  InitIssueList load(const Json::Value& parameters) override;
  bool apply() override;
  /// "cameras": a JSON array text whose elements' "calibration" objects
  /// replace the rig; existing cameras keep their images.
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  /// Camera 0's tracking image (InternalError without cameras).
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;

  std::shared_ptr<Pipeline::MultiViewFrame> getMultiViewFrame();
  std::shared_ptr<ExtrinsicData> getExtrinsicSlam() { return extrinsicSlam_; }
  void setExtrinsicSlam(std::shared_ptr<ExtrinsicData> pose);

  /// Each throws InternalError for an index beyond the cameras.
  void setCameraImage(std::size_t index, std::shared_ptr<Image> image);
  void setCameraIntrinsic(std::size_t index, std::shared_ptr<IntrinsicDataPerspective> intrinsic);
  void setCameraFromWorldTransform(std::size_t index, std::shared_ptr<ExtrinsicData> transform);
  std::shared_ptr<Image> getCameraImage(std::size_t index);
  std::shared_ptr<IntrinsicDataPerspective> getCameraIntrinsic(std::size_t index);
  std::shared_ptr<ExtrinsicData> getCameraRelativeExtrinsic(std::size_t index);

  std::size_t getCameraCount() const { return cameras_.size(); }
  void reconfigureCameras(const std::vector<CameraCalibration>& calibrations);

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  ImagePreprocessing& camera(std::size_t index, const char* what);

  std::vector<ImagePreprocessing> cameras_;
  std::shared_ptr<ExtrinsicData> extrinsicSlam_;
  bool useColor_ = true;
  bool undistort_ = false;
  DeviceConfig::CommonData common_;
};

}  // namespace KRV
