// Model data a host hands to a model tracker ("addModelData") are outside
// input: the input is the command's JSON parameter (the models and their
// "shape" descriptions), then a 0 byte and the model bytes the shapes point
// into. The geometry is read from memory only.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <json/value.h>

#include "CommandFuzzPipeline.h"
#include "ModelTracker/KRVModelTrackerCommands.h"
#include "TestSupport/KRVFuzzJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::ModelTrackerPipelineAsync& pipeline = KRV::Testing::fuzzPipeline();
  const auto* separator = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  if (separator == nullptr) return 0;
  const size_t jsonSize = static_cast<size_t>(separator - data);
  KRV::JsonAndBinaryDataCommandDescription command;
  command.name = "addModelData";
  if (!KRV::Testing::parseFuzzJson(data, jsonSize, command.param)) return 0;
  command.data = separator + 1;
  command.dataSize = static_cast<uint32_t>(size - jsonSize - 1);
  KRV::Testing::refused([&] {
    KRV::ModelTrackerHelper::processJsonAndBinaryCommand(pipeline, KRV::Testing::fuzzBaseConfig().metric, false,
                                                         command);
  });
  KRV::Testing::restoreFuzzPipeline(pipeline);
  return 0;
}
