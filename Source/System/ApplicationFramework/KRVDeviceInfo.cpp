/*
 * Turns the list of cameras into JSON and finds single cameras in it. The conversion nests:
 * DeviceInfo calls toJson of each camera, which calls toJson of each format, and toString prints
 * the result on one line. The lookups scan the list in order and return pointers into it, or null
 * without a match.
 */
#include "ApplicationFramework/KRVDeviceInfo.h"

#include <json/writer.h>

namespace KRV {

Json::Value DeviceInfoAvailableCamera::Format::toJson() const {
  Json::Value json(Json::objectValue);
  json["height"] = height;
  json["width"] = width;
  json["compression"] = compression;
  return json;
}

Json::Value DeviceInfoAvailableCamera::toJson() const {
  Json::Value json(Json::objectValue);
  json["deviceID"] = deviceID;
  json["internalID"] = internalID;
  json["cameraName"] = cameraName;
  json["position"] = position;
  json["deviceType"] = deviceType;
  Json::Value formats(Json::arrayValue);
  for (const Format& f : availableFormats) formats.append(f.toJson());
  json["availableFormats"] = formats;
  json["supportsDepthData"] = supportsDepthData;
  json["supportsSmoothedDepthData"] = supportsSmoothedDepthData;
  return json;
}

const DeviceInfoAvailableCamera* DeviceInfo::getCameraInfo(int index) const {
  // The sign is tested first, because a negative index cast to size_t would become a huge number.
  if (index < 0 || static_cast<size_t>(index) >= availableCameras.size()) return nullptr;
  return &availableCameras[static_cast<size_t>(index)];
}

// IDs need not be unique: two cameras of the same name get the same one from makeCameraDeviceID,
// and the first in the list wins.
const DeviceInfoAvailableCamera* DeviceInfo::getCameraInfoByDeviceID(const std::string& deviceID) const {
  for (const auto& camera : availableCameras)
    if (camera.deviceID == deviceID) return &camera;
  return nullptr;
}

const DeviceInfoAvailableCamera* DeviceInfo::getCameraInfoByPosition(const std::string& position) const {
  for (const auto& camera : availableCameras)
    if (camera.position == position) return &camera;
  return nullptr;
}

Json::Value DeviceInfo::toJson() const {
  Json::Value cameras(Json::arrayValue);
  for (const auto& camera : availableCameras) cameras.append(camera.toJson());
  Json::Value json(Json::objectValue);
  json["availableCameras"] = cameras;
  return json;
}

std::string DeviceInfo::toString() const {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, toJson()) + "\n";
}

std::string makeCameraDeviceID(const std::string& platformName, const std::string& cameraName) {
  // Without a '#', rfind gives npos and substr keeps the whole name. "Cam#A#2" is cut to "Cam#A"
  // and ends as "CamA" after the filter.
  std::string name = cameraName.substr(0, cameraName.rfind('#'));
  std::string id = platformName + "_";
  for (char c : name)
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) id += c;
  return id;
}

}  // namespace KRV
