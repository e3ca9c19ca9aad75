// Camera calibration databases are JSON files from hosts and devices: any
// text must be added or refused (the JSON library's exception for text that
// does not parse, SDK exceptions for calibrations that do not validate), and
// whatever was added must write back and be found under each of its IDs.
#include <cstdint>
#include <string>

#include <json/value.h>

#include "ApplicationFramework/KRVCameraCalibrationDB.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVJsonUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    return true;
  }();
  (void)quiet;
  Json::Value document;
  try {
    document = JsonUtils::parse(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const Json::Exception&) {
    return 0;
  }
  KRV::CameraCalibrationDB db;
  try {
    KRV::CameraCalibrationDB::parseCalibrations(db, document);
  } catch (const KRV::Exception&) {
  }
  const Json::Value written = KRV::CameraCalibrationDB::toJson(db);
  for (const auto& [id, entry] : db.entries()) {
    if (!KRV::CameraCalibrationDB::contains(db, id)) __builtin_trap();
    KRV::CameraCalibrationDB::get(db, id);
    KRV::rotatePortraitIntrinsics(entry.intrinsics);
  }
  // What the database writes, it reads back.
  KRV::CameraCalibrationDB reread;
  KRV::CameraCalibrationDB::parseCalibrations(reread, written);
  return 0;
}
