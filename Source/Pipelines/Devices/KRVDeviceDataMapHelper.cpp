/*
 * Flattens the parsed image-source records into string maps, with one toDataMap overload for each
 * record type. Small helpers format flags, the list of camera controls and the checked camera
 * mode. An optional value that was not given gets no key, so it stays distinguishable from a zero.
 */
#include "Devices/KRVDeviceDataMapHelper.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Base/KRVLog.h"

namespace KRV::DeviceConfig {

namespace {

constexpr const char* kLogSource = "Source/Pipelines/Devices/KRVDeviceDataMapHelper";

std::string flag(bool value) { return value ? "1" : "0"; }

// A focus value of 0.5 without automatic gives "Focus=0.500000;AutoFocus=0;". Without a value only
// the automatic part is written, such as "AutoFocus=1;".
void appendParameter(std::string& text, const char* name, const CameraParameter& parameter) {
  if (parameter.hasValue) {
    // "%f" writes the largest double with 309 digits before the point; with sign, point and six
    // decimals that makes 317 characters, so 512 is enough.
    char value[512];
    std::snprintf(value, sizeof value, "%f", parameter.value);
    text += std::string(name) + "=" + value + ";";
  }
  text += std::string("Auto") + name + "=" + flag(parameter.automatic) + ";";
}

// "640x480" gives "640" and "480". The result has at least one part: a text without an x comes
// back whole, and a trailing x adds an empty part.
std::vector<std::string> splitAtX(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('x', start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::string cameraModeFromResolution(const std::string& resolution) {
  for (const char* keyword : {"low", "auto", "high", "medium", "default"})
    if (resolution == keyword) return resolution;
  const std::vector<std::string> parts = splitAtX(resolution);
  // atoi gives 0 for text that does not start with a number, so "x480" and "wide" are refused.
  // Only the first two parts are tested, and the text is returned unchanged.
  if (parts.size() >= 2 && std::atoi(parts[0].c_str()) >= 1 && std::atoi(parts[1].c_str()) >= 1) return resolution;
  KRV_LOG(LOG_WARNING, kLogSource,
          "TrackingConfigFileImporter: Wrong resolution format given: %s - The camera mode will be automatically "
          "set.\n",
          resolution.c_str());
  return "default";
}

cpptempl::data_map toDataMap(const CommonData& data) {
  cpptempl::data_map map;
  map["SMART_DOWNSAMPLE_DISABLED"] = flag(data.smartDownsamplingDisabled);
  map["SMART_DOWNSAMPLE_MAX_RES"] = std::to_string(data.trackingImageSize);
  return map;
}

cpptempl::data_map toDataMap(const CameraImageSourceData& data) {
  cpptempl::data_map map;
  map["UNDISTORT_IMAGE"] = flag(data.preprocessing.undistort);
  map["CAMERA_MODE"] = std::string("auto");
  if (data.framerate) map["CAMERA_DEVICE_FRAMERATE"] = std::to_string(*data.framerate);
  if (data.cameramode) map["CAMERA_DEVICE_MODE"] = std::to_string(*data.cameramode);
  std::string parameters;
  appendParameter(parameters, "Focus", data.focus);
  appendParameter(parameters, "Exposure", data.exposure);
  appendParameter(parameters, "Brightness", data.brightness);
  appendParameter(parameters, "Gain", data.gain);
  appendParameter(parameters, "Contrast", data.contrast);
  appendParameter(parameters, "Saturation", data.saturation);
  appendParameter(parameters, "WhiteBalance", data.whiteBalance);
  map["CAMERA_PARAM_STR"] = parameters;
  map["CAMERA_DEVICEID"] = data.chosenCamera.deviceID;
  map["CAMERA_NAME"] = data.chosenCamera.cameraName;
  map["CAMERA_INTERNAL_DEVICEID"] = data.chosenCamera.internalDeviceID;
  // Intrinsics given in the configuration belong to one image size, so the camera is asked for
  // that size and "resolution" is ignored: a 1280 × 720 calibration with "low" gives "1280x720".
  if (data.preprocessing.source == CalibrationSource::Configuration)
    map["CAMERA_MODE"] = std::to_string(data.preprocessing.calibration.getWidth()) + "x" +
                         std::to_string(data.preprocessing.calibration.getHeight());
  else
    map["CAMERA_MODE"] = cameraModeFromResolution(data.resolution);
  return map;
}

cpptempl::data_map toDataMap(const ImageSourceData& data) {
  cpptempl::data_map map;
  map["UNDISTORT_IMAGE"] = flag(data.preprocessing.undistort);
  if (data.deviceID) map["CAMERA_DEVICEID"] = *data.deviceID;
  return map;
}

cpptempl::data_map toDataMap(const ImageSequenceSourceData& data) {
  // The cast selects the base record's overload; without it this function would call itself
  // without end.
  cpptempl::data_map map = toDataMap(static_cast<const ImageSourceData&>(data));
  map["IGNORE_IMAGE_SEQUENCE_INTRINSICS"] = flag(data.ignoreImageSequenceIntrinsics);
  map["READ_EXTRINSICS"] = flag(data.extendibleTracking);
  map["READ_DEPTH_DATA"] = flag(data.readDepthData);
  return map;
}

}  // namespace KRV::DeviceConfig
