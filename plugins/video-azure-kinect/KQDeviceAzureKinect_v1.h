#pragma once

// DeviceAzureKinect_v1: the device node of a tracker configuration's device
// of type "azureKinect". load reads the parameters, chooses the camera,
// expands the built-in template "DeviceAzureKinect_v1/DeviceAzureKinect.kwt"
// into an action pipe whose first action is the depth camera's video source
// and initialises it (which starts the camera); each apply runs the pipe, and
// the outputs are read from its data set: the tracking and display images
// with their intrinsics, a fixed valid SLAM pose and the calibrated depth
// image.

#include <memory>
#include <string>

#include <json/value.h>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"
#include "Devices/KRVDeviceConfig.h"
#include "Devices/KRVDeviceDepthImageInterface.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "cpptempl/cpptemplData.h"

namespace KRV {
class ImageGREY16;
class ImageZBuffer;
}  // namespace KRV

namespace KQ {

class KW_EXPORT DeviceAzureKinect_v1 : public KRV::DevicePipelineInterface, public KRV::DeviceDepthImageInterface {
 public:
  struct AzureKinectDeviceConfig {
    KRV::DeviceConfig::CommonData common;
    bool undistort = false;
    KRV::DeviceConfig::ChosenCameraInfo chosenCamera;
    KRV::InitIssueList issues;
  };

  DeviceAzureKinect_v1();
  // Not copyable: the node base classes are not.
  ~DeviceAzureKinect_v1() override;

  KRV::InitIssueList load(const Json::Value& parameters) override;
  bool apply() override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  bool setAttribute(const std::string& name, const std::string& value, KRV::InitIssueList& issues) override;

  std::shared_ptr<KRV::Image> getImage() override;
  std::shared_ptr<KRV::ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<KRV::IntrinsicDataPerspective> getIntrinsicData() override;
  std::shared_ptr<KRV::Image> getImageDisplay();
  std::shared_ptr<KRV::IntrinsicDataPerspective> getIntrinsicDataDisplay();
  std::shared_ptr<KRV::ExtrinsicData> getExtrinsicSLAM();
  /// A new calibrated image sharing the depth image, with the depth
  /// intrinsics and the depth-from-colour transform; empty until both the
  /// depth image and the depth intrinsics exist.
  std::shared_ptr<KRV::CalibratedImage> getCalibratedDepthImage() override;
  std::shared_ptr<KRV::ImageZBuffer> getImageDepth();
  std::shared_ptr<KRV::ImageGREY16> getImageInfrared();
  std::shared_ptr<KRV::IntrinsicDataPerspective> getIntrinsicDataDepth();
  std::shared_ptr<KRV::ExtrinsicData> getExtrinsicDepthFromColor();

  static AzureKinectDeviceConfig parseAzureKinectDeviceConfig(const Json::Value& parameters);
  static cpptempl::data_map makeAzureKinectDataMap(const AzureKinectDeviceConfig& config);

  const KRV::ActionScope& getActionScope() const { return scope_; }

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  KRV::ActionScope scope_;
  std::shared_ptr<KRV::Action> videoSource_;
  std::shared_ptr<KRV::ExtrinsicData> slamPose_;
};

}  // namespace KQ
