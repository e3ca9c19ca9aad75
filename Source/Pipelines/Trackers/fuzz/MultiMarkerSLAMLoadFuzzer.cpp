// A marker-SLAM configuration is outside input: its "markers" entries and
// "parameters" become template variables and the expanded template is read,
// so any JSON must load or be refused with an exception, and a loaded node
// must answer its commands. An object input is the whole configuration
// (an empty "parameters" added when it has none), an array its "markers".
// The node expands the shipped template files from an in-memory scheme;
// every other scheme is replaced by an empty in-memory one, so recording
// URIs in the input write nowhere.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <json/value.h>

#include "../tests/MultiMarkerSLAMTestSupport.h"
#include "DataBases/KRVJsonUtils.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "KRVFuzzMemorySchemes.h"

namespace {

void keepInMemory() {
  static const bool done = [] {
    KRV::Testing::registerTemplateVariants();
    KRV::Testing::replaceSchemesWithMemory("mmslam-test");
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  keepInMemory();
  Json::Value input;
  if (!KRV::Testing::parseFuzzJson(data, size, input)) return 0;
  Json::Value configuration;
  if (input.isObject()) {
    configuration = input;
    if (!configuration.isMember("parameters")) configuration["parameters"] = Json::objectValue;
  } else {
    configuration["parameters"] = Json::objectValue;
    configuration["markers"] = input;
  }
  KRV::Testing::TestMarkerSLAM node;
  try {
    node.load(configuration);
  } catch (const std::exception&) {
    return 0;
  } catch (const JsonUtils::JsonParsingException&) {
    return 0;
  }
  for (const char* name : {"getResults", "track", "reset", "getResults"}) {
    KRV::JsonCommandDescription command;
    command.name = name;
    try {
      node.processJsonCommand(command);
    } catch (const std::exception&) {
    }
  }
  return 0;
}
