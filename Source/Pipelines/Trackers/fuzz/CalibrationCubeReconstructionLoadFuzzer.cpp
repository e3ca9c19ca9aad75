// A cube reconstruction configuration is outside input: its "parameters"
// and their "CubeSpecification" boards are read into the cube the template's
// detection uses, so any JSON must load or be refused with an exception. An
// object input is the whole configuration, an array the boards. A loaded
// node writes its cube description. Only the built-in templates are
// readable: every other scheme is replaced by an empty in-memory one, so the
// description is written nowhere.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <json/value.h>

#include "DataBases/KRVJsonUtils.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "KRVFuzzMemorySchemes.h"
#include "Trackers/KRVCalibrationCubeReconstruction_v1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  KRV::Testing::replaceSchemesWithMemory("tracking-pipelines");
  Json::Value input;
  if (!KRV::Testing::parseFuzzJson(data, size, input)) return 0;
  Json::Value configuration;
  if (input.isObject()) {
    configuration = input;
  } else {
    configuration["parameters"]["CubeSpecification"] = input;
  }
  KRV::CalibrationCubeReconstruction_v1 node;
  try {
    node.load(configuration);
  } catch (const std::exception&) {
    return 0;
  } catch (const JsonUtils::JsonParsingException&) {
    return 0;
  }
  try {
    (void)node.writeInitData("file:/cube.xml");
  } catch (const std::exception&) {
  }
  return 0;
}
