// A model tracker's JSON-plus-binary commands are outside input, their
// binary part too: the input is the command's JSON text, then a 0 byte and
// the binary part (no binary part when the input holds no 0 byte). The
// provider commands are enabled, so their binary part is checked as a
// handle; it is never called as an address.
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
  const size_t jsonSize = separator == nullptr ? size : static_cast<size_t>(separator - data);
  Json::Value input;
  if (!KRV::Testing::parseFuzzJson(data, jsonSize, input) || !input.isObject()) return 0;

  KRV::JsonAndBinaryDataCommandDescription command;
  if (input["name"].isString()) command.name = input["name"].asString();
  command.param = input["param"];
  if (separator != nullptr) {
    command.data = separator + 1;
    command.dataSize = static_cast<uint32_t>(size - jsonSize - 1);
  }
  KRV::JsonAndBinaryData answer;
  KRV::Testing::refused([&] {
    answer = KRV::ModelTrackerHelper::processJsonAndBinaryCommand(pipeline, KRV::Testing::fuzzBaseConfig().metric,
                                                                  true, command);
  });
  delete[] answer.data;
  KRV::Testing::restoreFuzzPipeline(pipeline);
  return 0;
}
