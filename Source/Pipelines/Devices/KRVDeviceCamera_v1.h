#pragma once

// DeviceCamera_v1: the live camera of a tracker configuration (image source
// type "camera"). It does no image work itself: load turns the parameters
// into the variables of the platform's camera template, expands it into an
// action pipe and seeds the pipe's data set with the calibration; each frame
// runs the pipe and the outputs are read from the data set.

#include <memory>
#include <string>

#include <json/value.h>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"
#include "Devices/KRVDeviceConfig.h"
#include "Devices/KRVDeviceDepthImageInterface.h"
#include "Pipelines/KRVDepthDataConfiguration.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "Pipelines/KRVSLAMConfiguration.h"
#include "cpptempl/cpptemplData.h"

namespace KRV {

class ImageGREY;

class KW_EXPORT DeviceCamera_v1 : public DevicePipelineInterface, public DeviceDepthImageInterface {
 public:
  /// The parsed configuration, used while loading.
  struct Config {
    DeviceConfig::CommonData common;
    DeviceConfig::CameraImageSourceData camera;
    DepthDataConfiguration depthData;
    bool skipCameraAuthorization = false;
    std::string fieldOfView = "wide";
    std::string initDataURI;
    bool enableTorch = false;
    bool useExternalSLAMMap = false;
    bool useColor = true;
    SLAMConfiguration slam;
  };

  DeviceCamera_v1();
  ~DeviceCamera_v1() override;

  InitIssueList load(const Json::Value& parameters) override;
  bool apply() override;
  void suspend() override;
  void resume() override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  /// Init data of an external SLAM map is not kept on this platform: false.
  bool readInitData(const std::string& uri) override;
  bool writeInitData(const std::string& uri) override;
  bool resetInitData() override;

  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;
  std::shared_ptr<Image> getImageDisplay();
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicDataDisplay();
  /// The pose under "ExtrinsicData_SLAM", else a new valid identity pose.
  std::shared_ptr<ExtrinsicData> getExtrinsicSLAM();
  std::shared_ptr<CalibratedImage> getCalibratedDepthImage() override;
  std::shared_ptr<ImageGREY> getDepthConfidenceMap();

  /// The template variables of a parsed configuration, after the depth
  /// capability check (IssueException 200 for depth data that is not optional).
  static cpptempl::data_map makeTemplateData(Config& config);

  const ActionScope& getActionScope() const { return scope_; }

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  InitIssueList loadConfigured(const Json::Value& parameters);

  ActionScope scope_;
  std::shared_ptr<Action> videoSourceAction_;
  bool torch_ = false;
  bool useExternalSLAMMap_ = false;
  bool useColor_ = true;
};

}  // namespace KRV
