#pragma once

// The parameters a tracker configuration gives an image source (the "data"
// object of its "imageSources" entry), read into the records the device nodes
// use: the tracking-size rule, the start calibration and where it came from,
// the live camera's choice and controls. Deprecated parameter names are still
// accepted and reported as code-20 issues.

#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "ApplicationFramework/KRVTrackingConfigFileImporter.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Pipelines/KRVDeviceConfig.h"

namespace KRV {
class DeviceInfo;
}

namespace KRV::DeviceConfig {

using CalibrationSource = CameraCalibrationSource;

struct CommonData {
  bool smartDownsamplingDisabled = false;
  /// The largest side of the tracking image when smart downsampling is on.
  unsigned trackingImageSize = 640;
};

struct PreprocessingConfig {
  bool undistort = false;
  /// 640 × 480, not calibrated, until a calibration is found.
  IntrinsicData calibration;
  ExtrinsicData extrinsic;
  CalibrationSource source = CalibrationSource::None;
};

struct ChosenCameraInfo {
  std::string cameraName;
  std::string deviceID;
  std::string internalDeviceID;
};

struct CameraParameter {
  double value = 0.0;
  bool hasValue = false;
  bool automatic = false;
};

struct CameraImageSourceData {
  std::optional<int> framerate;
  std::optional<int> cameramode;
  CameraParameter focus, exposure, brightness, gain, contrast, saturation, whiteBalance, sharpness;
  std::string resolution = "default";
  PreprocessingConfig preprocessing;
  ChosenCameraInfo chosenCamera;
};

struct ImageSourceData {
  std::optional<std::string> deviceID;
  PreprocessingConfig preprocessing;
};

struct ImageSequenceSourceData : ImageSourceData {
  bool ignoreImageSequenceIntrinsics = false;
  bool extendibleTracking = false;
  bool readDepthData = false;
  std::string uri;
};

struct InjectImageSourceData : ImageSourceData {
  CommonData common;
  bool useColor = true;
  InitIssueList issues;
};

/// {false, 640} with "SmartDownsamplingDisabled" and "trackingImageSize";
/// "scale" and "simulateMobileRecording" are deprecated (code 20), and the
/// latter together with "SmartDownsamplingDisabled" throws LoadingException.
/// A "trackingImageSize" below 1 is read as the default, with a warning.
KW_EXPORT CommonData parseCommonData(const Json::Value& params, InitIssueList& issues);
/// "undistort" and the start calibration: the configuration's, else the
/// calibration database's entry of `deviceID` (code 2 when it has none), else defaults.
KW_EXPORT PreprocessingConfig parsePreprocessingConfig(const Json::Value& params,
                                                       const std::optional<std::string>& deviceID,
                                                       InitIssueList& issues);
KW_EXPORT ImageSourceData parseImageSourceData(const Json::Value& params, InitIssueList& issues);
KW_EXPORT ImageSequenceSourceData parseImageSequenceSourceData(const Json::Value& params, InitIssueList& issues);
KW_EXPORT InjectImageSourceData parseInjectImageSourceData(const Json::Value& params);
/// name + "Value" gives the value; "auto" + name the automatic flag, which
/// defaults to true only without a value and when the parameter may be automatic.
KW_EXPORT CameraParameter parseCameraParameter(const Json::Value& params, const std::string& name,
                                               bool mayBeAutomatic);
/// The camera by "deviceID", then "position", then "unit", then the first;
/// IssueException 4 when `cameras` is empty.
KW_EXPORT ChosenCameraInfo chooseAvailableCamera(const DeviceInfo& cameras, const std::optional<std::string>& deviceID,
                                                 const std::optional<std::string>& position,
                                                 const std::optional<int>& unit);
/// The objects of the required, non-empty array "cameras" of a rig (a string
/// holding the array is read with the conversion warning); an element that is
/// no object throws ParameterArrayElementInvalid<Json::Value>.
KW_EXPORT std::vector<Json::Value> readCameraObjects(const Json::Value& params);
/// The live camera's parameters, choosing among the application's cameras.
KW_EXPORT CameraImageSourceData loadCameraImageSourceData(const Json::Value& params, InitIssueList& issues);
/// As above, choosing among `cameras`.
KW_EXPORT CameraImageSourceData loadCameraImageSourceData(const Json::Value& params, const DeviceInfo& cameras,
                                                          InitIssueList& issues);

}  // namespace KRV::DeviceConfig
