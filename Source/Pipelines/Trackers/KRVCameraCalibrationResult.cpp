#include "Trackers/KRVCameraCalibrationResult.h"

#include <stdexcept>
#include <string>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "ApplicationFramework/KRVCameraCalibrationDB.h"
#include "Base/KRVException.h"
#include "Base/KRVStringUtils.h"
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"
#include "DataBases/KRVJsonUtils.h"

namespace KRV {

Json::Value makeCameraCalibrationResult(const IntrinsicData& first, const IntrinsicData& second,
                                        const Pipeline::DeviceInfo& device) {
  Json::Value result(Json::objectValue);
  result["intrinsics"] = JsonUtils::intrinsicsToJson(first);
  result["intrinsicsDist"] = JsonUtils::intrinsicsToJson(second);
  result["calibrated"] = IntrinsicDataHelper::isPlausible(first) && IntrinsicDataHelper::isPlausible(second);
  result["type"] = "kwSDKCameraCalibration";
  result["version"] = 1;
  result["timestamp"] = currentTimeStamp();
  result["deviceID"] = device.deviceID;
  result["cameraName"] = device.cameraName;
  result["organization"] = AbstractApplication::the()->getOrganizationName();
  result["alternativeDeviceIDs"] = Json::Value(Json::arrayValue);
  return result;
}

namespace {

// The lenient conversion of params[key]; a text the number parser refuses
// ("calibrated": "yes please") is a wrong type like any other.
template <typename T>
T readParameter(const Json::Value& params, const std::string& key) {
  try {
    return Parameter::getOrThrow<T>(params, key);
  } catch (const std::logic_error&) {
    throw ParameterWrongType<T>(key, params.isObject() ? params[key] : Json::Value());
  }
}

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool isUtf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p++;
    if (c < 0x80) continue;
    int more = 0;
    unsigned int low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - p < more) return false;
    if (*p < low || *p > high) return false;
    ++p;
    for (int k = 1; k < more; ++k, ++p)
      if (*p < 0x80 || *p > 0xBF) return false;
  }
  return true;
}

// The database file is JSON text, which carries UTF-8 only: an ID with
// other bytes would be stored with those replaced, and a lookup by the ID
// the camera reports would never find it again.
void refuseIdsThatAreNoUtf8(const Json::Value& calibration) {
  const Json::Value& id = calibration["deviceID"];
  bool valid = !id.isString() || isUtf8(id.asString());
  const Json::Value& alternatives = calibration["alternativeDeviceIDs"];
  if (alternatives.isArray())
    for (const Json::Value& alternative : alternatives)
      if (alternative.isString() && !isUtf8(alternative.asString())) valid = false;
  if (!valid) throw CommandInternalProblem("Invalid deviceID");
}

}  // namespace

void writeCameraCalibrationResult(const Json::Value& parameters) {
  const std::string uri = readParameter<std::string>(parameters, "uri");
  const Json::Value calibration = readParameter<Json::Value>(parameters, "calibration");
  if (!readParameter<bool>(calibration, "calibrated"))
    throw CommandInternalProblem("A failed calibration cannot be written to " + uri);

  if (calibration.isObject()) refuseIdsThatAreNoUtf8(calibration);

  CameraCalibrationDB db;
  // A file that is missing or cannot be opened is an empty database; that
  // issue is dropped. Unreadable contents raise IssueException (11, 12).
  CameraCalibrationDB::loadFile(db, uri);
  try {
    CameraCalibrationDB::parseEntry(db, calibration);
    CameraCalibrationDB::saveFile(db, uri);
  } catch (const CommandException&) {
    throw;
  } catch (const IssueException&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw CommandInternalProblem(e.what());
  }
}

}  // namespace KRV
