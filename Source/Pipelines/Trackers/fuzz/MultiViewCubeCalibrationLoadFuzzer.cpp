// A multi-view cube calibration configuration is outside input: its
// "parameters" become template variables, name a cube description and a
// frame-history file, so any JSON must load or be refused with an exception.
// A loaded node then answers "getModelToSceneTransforms" with the input's
// "frameIds" and its other commands. Only the built-in templates and cube
// descriptions are readable: every other scheme is replaced by an empty
// in-memory one.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <json/value.h>

#include "DataBases/KRVJsonUtils.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "KRVFuzzMemorySchemes.h"
#include "Trackers/KRVMultiViewCubeCalibration_v1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  KRV::Testing::replaceSchemesWithMemory("tracking-pipelines");
  Json::Value input;
  if (!KRV::Testing::parseFuzzJson(data, size, input) || !input.isObject()) return 0;
  KRV::MultiViewCubeCalibration_v1 node;
  try {
    node.load(input);
  } catch (const std::exception&) {
    return 0;
  } catch (const JsonUtils::JsonParsingException&) {
    return 0;
  }
  for (const char* name : {"getModelToSceneTransforms", "getExtrinsics", "getCurrentFrameID", "run", "reset",
                           "getCurrentOptimizationState"}) {
    KRV::JsonCommandDescription command;
    command.name = name;
    command.param = input;
    try {
      (void)node.processJsonCommand(command);
    } catch (const std::exception&) {
    } catch (const JsonUtils::JsonParsingException&) {
    }
  }
  return 0;
}
