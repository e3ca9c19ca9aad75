// The "parameters" of the bar-code reader, the cube tracker, the poster
// tracker and the image recorder are outside input: any JSON must be read or
// refused with an exception. The same JSON also goes to the bar-code
// reader's "setROI" command. Every scheme of the file system is replaced by
// one empty in-memory scheme first, so URIs in the input reach neither files
// nor the network; no poster is loaded and no recording is opened.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <json/value.h>

#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVImageRecorderSettings.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "PosterTracker/KRVPosterTrackerConfig.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzQuiet.h"
#include "KRVFuzzMemorySchemes.h"
#include "Trackers/KRVBarCodeReader_v1.h"
#include "Trackers/KRVCubePoseEstimation.h"

namespace {

template <typename F>
void refusedOrRead(F&& read) {
  try {
    read();
  } catch (const std::exception&) {
  } catch (const JsonUtils::JsonParsingException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  KRV::Testing::replaceSchemesWithMemory();
  Json::Value input;
  if (!KRV::Testing::parseFuzzJson(data, size, input)) return 0;
  Json::Value configuration;
  configuration["parameters"] = input;

  KRV::BarCodeReader_v1 reader;
  refusedOrRead([&] { reader.load(configuration); });
  refusedOrRead([&] {
    KRV::JsonCommandDescription command;
    command.name = "setROI";
    command.param = input;
    reader.processJsonCommand(command);
  });
  refusedOrRead([&] { KRV::parseCubeTrackerConfig(input); });
  refusedOrRead([&] { KRV::parsePosterTrackerConfig(input); });
  refusedOrRead([&] { KRV::ImageRecorderSettings::fromJson(input, KRV::ImageRecorderSettings()); });
  return 0;
}
