// A camera-calibration configuration is outside input: its "parameters"
// become template variables and recording settings, so any JSON must load
// or be refused with an exception. A loaded node then answers its commands;
// "write" takes the input's "write" member as its parameters, with the
// "uri" member sent to a writable in-memory scheme, and a database it wrote
// reads back holding the entry under its device ID. Only the built-in
// templates are readable: every other scheme is replaced by an empty
// in-memory one, so recordings write nowhere.
#include <cstdint>
#include <exception>
#include <string>

#include <json/value.h>

#include "ApplicationFramework/KRVCameraCalibrationDB.h"
#include "DataBases/KRVJsonUtils.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "KRVFuzzMemorySchemes.h"
#include "Trackers/KRVCameraCalibration_v1.h"

namespace {

const char* const kUri = "kwfuzzcalibnode:/db.json";

// Runs `command`; false when the node refused it.
bool answered(KRV::CameraCalibration_v1& node, const char* name, const Json::Value& param) {
  KRV::JsonCommandDescription command;
  command.name = name;
  command.param = param;
  try {
    (void)node.processJsonCommand(command);
    return true;
  } catch (const std::exception&) {
  } catch (const JsonUtils::JsonParsingException&) {
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  KRV::Testing::replaceSchemesWithMemory("tracking-pipelines");
  KRV::Testing::WritableMemScheme& files = KRV::Testing::writableMemoryScheme("kwfuzzcalibnode");
  files.clear();
  Json::Value input;
  if (!KRV::Testing::parseFuzzJson(data, size, input) || !input.isObject()) return 0;
  KRV::CameraCalibration_v1 node;
  try {
    node.load(input);
  } catch (const std::exception&) {
    return 0;
  } catch (const JsonUtils::JsonParsingException&) {
    return 0;
  }
  // No frame was collected: "optimize" and "cancel" are refused.
  for (const char* name : {"getResults", "getPoints", "run", "pause", "reset"}) (void)answered(node, name, input);
  if (answered(node, "optimize", input) || answered(node, "cancel", input)) __builtin_trap();

  Json::Value parameters = input["write"];
  if (parameters.isObject() && parameters.isMember("uri")) parameters["uri"] = kUri;
  if (!answered(node, "write", parameters)) return 0;
  // Written: the file reads back and holds the entry, under the device ID as
  // JSON text carries it (bytes that are no UTF-8 come back replaced).
  KRV::CameraCalibrationDB db;
  KRV::CameraCalibrationDB::loadFile(db, kUri);
  Json::Value id(Json::arrayValue);
  id.append(parameters["calibration"]["deviceID"]);
  const std::string carried = JsonUtils::parse(id.toStyledString())[0].asString();
  if (!KRV::CameraCalibrationDB::contains(db, carried)) __builtin_trap();
  return 0;
}
