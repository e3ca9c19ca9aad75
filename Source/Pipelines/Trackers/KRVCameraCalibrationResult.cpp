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

}  // namespace

void writeCameraCalibrationResult(const Json::Value& parameters) {
  const std::string uri = readParameter<std::string>(parameters, "uri");
  const Json::Value calibration = readParameter<Json::Value>(parameters, "calibration");
  if (!readParameter<bool>(calibration, "calibrated"))
    throw CommandInternalProblem("A failed calibration cannot be written to " + uri);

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
