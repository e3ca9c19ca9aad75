// The camera-calibration node's "write" command with parameters a host hands
// in, over a database file whose contents are fuzzed too: the input is the
// file text, a NUL byte, then the parameters' JSON. Any input is written or
// refused with an SDK exception; a written database reads back and holds the
// entry under its device ID. The "uri" member is always redirected to an in-memory
// scheme, so no input can make the fuzzer write to a real path.
#include <cstdint>
#include <cstring>
#include <string>

#include <json/value.h>

#include "ApplicationFramework/KRVCameraCalibrationDB.h"
#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "TestSupport/KRVFuzzOffline.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "KRVFuzzMemorySchemes.h"
#include "Trackers/KRVCameraCalibrationResult.h"

namespace {

const char* const kUri = "kwfuzzcalib:/db.json";

KRV::Testing::WritableMemScheme& scheme() {
  static KRV::Testing::WritableMemScheme& mem = [] () -> KRV::Testing::WritableMemScheme& {
    KRV::Testing::keepOffline();
    return KRV::Testing::writableMemoryScheme("kwfuzzcalib");
  }();
  return mem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  KRV::Testing::WritableMemScheme& files = scheme();
  files.clear();
  const char* text = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(data, 0, size);
  std::string parametersText(text, size);
  if (nul) {
    const std::size_t split = static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - data);
    files.set(VFS::URI(kUri).getPath(), std::string(text, split));
    parametersText = std::string(text + split + 1, size - split - 1);
  }
  Json::Value parameters;
  try {
    parameters = JsonUtils::parse(parametersText);
  } catch (const Json::Exception&) {
    return 0;
  }
  if (parameters.isObject() && parameters.isMember("uri")) parameters["uri"] = kUri;
  try {
    KRV::writeCameraCalibrationResult(parameters);
  } catch (const KRV::Exception&) {
    return 0;
  }
  // Written: the file reads back and holds the entry, under the device ID as
  // the database converts it (leniently: a number, a truth value or an array
  // becomes its text) and as JSON text carries it (bytes that are no UTF-8
  // come back replaced).
  KRV::CameraCalibrationDB db;
  KRV::CameraCalibrationDB::loadFile(db, kUri);
  Json::Value id(Json::arrayValue);
  id.append(JsonUtils::getConvertedOrThrow<std::string>(parameters["calibration"]["deviceID"]));
  const std::string carried = JsonUtils::parse(id.toStyledString())[0].asString();
  if (!KRV::CameraCalibrationDB::contains(db, carried)) __builtin_trap();
  return 0;
}
