/*
 * Reads the JSON object of an image source into plain records, key by key, with a default or an
 * exception for what is absent. The parsers build on one another: the sequence and inject parsers
 * start from parseImageSourceData, which passes its device ID on to parsePreprocessingConfig for
 * the calibration lookup. The live camera picks a device first, so that its lookup uses the ID of
 * the chosen camera. No state is kept between calls: problems that allow loading to go on are
 * logged or added to an issue list, the others are thrown.
 */
#include "Devices/KRVDeviceConfig.h"

#include <climits>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "ApplicationFramework/KRVAbstractMobileARApplication.h"
#include "ApplicationFramework/KRVDeviceInfo.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVJsonUtils.h"

namespace KRV::DeviceConfig {

namespace {

constexpr const char* kLogSource = "Source/Pipelines/Devices/KRVDeviceConfig";

// A key holding JSON null counts as absent. The object test comes first because jsoncpp refuses a
// member lookup on an array or a scalar.
bool present(const Json::Value& params, const char* key) {
  return params.isObject() && params.isMember(key) && !params[key].isNull();
}

// Only an absent or null key gives nullopt; a present value goes to getOrThrow, so no default
// hides it here.
template <typename T>
std::optional<T> optional(const Json::Value& params, const char* key) {
  if (!present(params, key)) return std::nullopt;
  return Parameter::getOrThrow<T>(params, key);
}

}  // namespace

CommonData parseCommonData(const Json::Value& params, InitIssueList& issues) {
  CommonData data;
  if (present(params, "scale")) issues.add(InitIssue(20, "scale-", ""));
  const bool simulate = present(params, "simulateMobileRecording");
  // Tested before either value is read, so presence alone is the conflict, even if the two values
  // would agree. A null value does not count.
  if (simulate && present(params, "SmartDownsamplingDisabled"))
    throw LoadingException(
        "Both the (deprecated) parameter \"simulateMobileRecording\" and the parameter \"SmartDownsamplingDisabled\" "
        "are set. These parameters are mutually exclusive.");
  if (simulate) {
    issues.add(InitIssue(20, "simulateMobileRecording-!SmartDownsamplingDisabled", ""));
    // The old flag has the opposite sense: "simulateMobileRecording": true leaves smart
    // downsampling enabled (disabled = false), and false disables it.
    data.smartDownsamplingDisabled = !Parameter::getOrDefault<bool>(params, "simulateMobileRecording", true);
  }
  // The value derived from the old flag is the default here. As both keys cannot be present
  // together, "simulateMobileRecording": false alone ends as disabled = true.
  data.smartDownsamplingDisabled =
      Parameter::getOrDefault<bool>(params, "SmartDownsamplingDisabled", data.smartDownsamplingDisabled);
  // A size of 0 would fail every frame in the resize, and a negative one
  // would wrap to about 4·10⁹: both are read as the default, with the range
  // warning of the JSON getters.
  const int size = Parameter::getOrDefault<int>(params, "trackingImageSize", static_cast<int>(data.trackingImageSize));
  data.trackingImageSize =
      size >= 1 ? static_cast<unsigned>(size)
                : static_cast<unsigned>(JsonUtils::getConvertedInRange(
                      params, "trackingImageSize", static_cast<int>(data.trackingImageSize), 1, INT_MAX));
  return data;
}

PreprocessingConfig parsePreprocessingConfig(const Json::Value& params, const std::optional<std::string>& deviceID,
                                             InitIssueList& issues) {
  PreprocessingConfig config;
  config.undistort = Parameter::getOrDefault<bool>(params, "undistort", false);
  // A missing ID is passed as a null pointer. Otherwise the pointer refers to the caller's string,
  // which outlives this call.
  DeviceCalibration calibration =
      TrackingConfigFileImporter::loadCalibration(params, deviceID ? &*deviceID : nullptr, issues);
  config.calibration = calibration.intrinsics;
  config.extrinsic = calibration.pose;
  config.source = calibration.source;
  return config;
}

ImageSourceData parseImageSourceData(const Json::Value& params, InitIssueList& issues) {
  ImageSourceData data;
  data.deviceID = optional<std::string>(params, "deviceID");
  // Needs the device ID read just before, since the calibration may be looked up by it.
  data.preprocessing = parsePreprocessingConfig(params, data.deviceID, issues);
  return data;
}

ImageSequenceSourceData parseImageSequenceSourceData(const Json::Value& params, InitIssueList& issues) {
  ImageSequenceSourceData data;
  // Assigns only the base part of the record; the sequence's own fields keep their defaults until
  // they are read below.
  static_cast<ImageSourceData&>(data) = parseImageSourceData(params, issues);
  data.ignoreImageSequenceIntrinsics = Parameter::getOrDefault<bool>(params, "ignoreImageSequenceIntrinsics", false);
  data.extendibleTracking = Parameter::getOrDefault<bool>(params, "extendibleTracking", false);
  data.uri = Parameter::getOrThrow<std::string>(params, "uri");
  bool readDepthDefault = false;
  if (present(params, "depthDataURI")) {
    issues.add(InitIssue(20, "depthDataURI-readDepthData",
                         "depthDataURI has been deprecated. We expect the data having the same path and name as the "
                         "corresponding color images. To read the depth data replace \"depthDataURI\" with "
                         "\"readDepthData\": true."));
    // The URI text itself is not used: its presence only turns the default on, so an explicit
    // "readDepthData": false still wins.
    readDepthDefault = true;
  }
  data.readDepthData = Parameter::getOrDefault<bool>(params, "readDepthData", readDepthDefault);
  return data;
}

// Issues are collected in the returned record instead of a caller's list, so the caller has to
// take them from there.
InjectImageSourceData parseInjectImageSourceData(const Json::Value& params) {
  InjectImageSourceData data;
  data.common = parseCommonData(params, data.issues);
  static_cast<ImageSourceData&>(data) = parseImageSourceData(params, data.issues);
  // Has to follow the base assignment, which would otherwise put the pose of the loaded
  // calibration back. Injected images thus start from the identity, whatever pose the
  // configuration gives.
  data.preprocessing.extrinsic = ExtrinsicData::identity();
  data.useColor = Parameter::getOrDefault<bool>(params, "useColor", true);
  return data;
}

CameraParameter parseCameraParameter(const Json::Value& params, const std::string& name, bool mayBeAutomatic) {
  CameraParameter parameter;
  const std::string valueKey = name + "Value";
  if (present(params, valueKey.c_str())) {
    parameter.value = Parameter::getOrThrow<double>(params, valueKey);
    parameter.hasValue = true;
  }
  // For the name "focus" the keys are "focusValue" and "autofocus". With only "focusValue": 0.5
  // the flag is false; with neither key it equals mayBeAutomatic. An explicit "autofocus": true is
  // kept even beside a value.
  parameter.automatic = Parameter::getOrDefault<bool>(params, "auto" + name, !parameter.hasValue && mayBeAutomatic);
  return parameter;
}

// Each criterion is tried only while no camera has been found, and one that matches nothing just
// logs a warning and lets the next have its turn. The result holds its own strings, so it does not
// depend on the lifetime of the camera list.
ChosenCameraInfo chooseAvailableCamera(const DeviceInfo& cameras, const std::optional<std::string>& deviceID,
                                       const std::optional<std::string>& position, const std::optional<int>& unit) {
  if (cameras.availableCameras.empty()) throw IssueException(4, "No camera attached to the system", "");
  const DeviceInfoAvailableCamera* chosen = nullptr;
  if (deviceID) {
    chosen = cameras.getCameraInfoByDeviceID(*deviceID);
    if (!chosen) KRV_LOG(LOG_WARNING, kLogSource, "chooseAvailableCamera: Camera '%s' not found\n", deviceID->c_str());
  }
  if (!chosen && position) {
    chosen = cameras.getCameraInfoByPosition(*position);
    if (!chosen)
      KRV_LOG(LOG_WARNING, kLogSource, "chooseAvailableCamera: Camera with position '%s' not found\n",
              position->c_str());
  }
  if (!chosen && unit) {
    chosen = cameras.getCameraInfo(*unit);
    if (!chosen) KRV_LOG(LOG_WARNING, kLogSource, "chooseAvailableCamera: Camera unit '%d' not found\n", *unit);
  }
  // The check for an empty list at the top is what makes front() valid here.
  if (!chosen) chosen = &cameras.availableCameras.front();
  return ChosenCameraInfo{chosen->cameraName, chosen->deviceID, chosen->internalID};
}

std::vector<Json::Value> readCameraObjects(const Json::Value& params) {
  const std::vector<Json::Value> cameras = Parameter::getArrayOrThrow<Json::Value>(params, "cameras");
  // The exception carries the offending value; the object test avoids indexing a value that is no
  // object.
  if (cameras.empty()) throw ParameterArrayEmpty("cameras", params.isObject() ? params["cameras"] : Json::Value());
  for (const Json::Value& camera : cameras)
    if (!camera.isObject()) throw ParameterArrayElementInvalid<Json::Value>("cameras", camera);
  return cameras;
}

CameraImageSourceData loadCameraImageSourceData(const Json::Value& params, InitIssueList& issues) {
  // Only the application of platforms with local cameras keeps a camera list.
  auto* mobile = dynamic_cast<AbstractMobileARApplication*>(AbstractApplication::the());
  return loadCameraImageSourceData(params, mobile ? mobile->getDeviceInfo() : DeviceInfo(), issues);
}

CameraImageSourceData loadCameraImageSourceData(const Json::Value& params, const DeviceInfo& cameras,
                                                InitIssueList& issues) {
  CameraImageSourceData data;
  data.framerate = optional<int>(params, "framerate");
  // Limited to 0 to 6, with 0 as the default. An absent key leaves the optional empty, which is
  // different from mode 0.
  if (present(params, "cameramode")) data.cameramode = JsonUtils::getConvertedInRange(params, "cameramode", 0, 0, 6);
  data.resolution = Parameter::getOrDefault<std::string>(params, "resolution", "default");
  data.focus = parseCameraParameter(params, "focus", true);
  data.exposure = parseCameraParameter(params, "exposure", true);
  data.brightness = parseCameraParameter(params, "brightness", true);
  data.gain = parseCameraParameter(params, "gain", true);
  data.contrast = parseCameraParameter(params, "contrast", true);
  data.saturation = parseCameraParameter(params, "saturation", true);
  data.whiteBalance = parseCameraParameter(params, "whiteBalance", true);
  data.sharpness = parseCameraParameter(params, "sharpness", false);
  const auto position = optional<std::string>(params, "position");
  const auto deviceID = optional<std::string>(params, "deviceID");
  const auto unit = optional<int>(params, "unit");
  // Logged whenever "unit" is given, even if "deviceID" or "position" then decides the choice.
  if (unit)
    KRV_LOG(LOG_WARNING, kLogSource,
            "TrackingConfigFileImporter::loadCameraImageSourceData: The 'unit' parameter is deprecated. Please use "
            "the deviceID parameter.\n");
  // The choice precedes the calibration, which is looked up for the camera really used: if the
  // requested ID is not attached and the first camera steps in, that camera's ID counts.
  data.chosenCamera = chooseAvailableCamera(cameras, deviceID, position, unit);
  data.preprocessing = parsePreprocessingConfig(params, data.chosenCamera.deviceID, issues);
  return data;
}

}  // namespace KRV::DeviceConfig
