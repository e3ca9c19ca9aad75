// The "autoInit" object comes from a tracker configuration, which is outside
// input: any JSON must read or be refused with an exception, and the written
// form of what reads must read back to the same written form.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <json/reader.h>

#include "DOTTracker/KRVDOTGenerator.h"
#include "TestSupport/KRVFuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value json;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &json, &errors)) return 0;

  const KRV::EdgeRenderParameters rendering;
  KRV::DOTGenerator::Configuration configuration;
  try {
    configuration = KRV::DOTGenerator::parseConfiguration(json, rendering, configuration).first;
  } catch (const std::exception&) {
    return 0;
  }
  const Json::Value written = KRV::DOTGenerator::toJson(configuration);
  const auto reread = KRV::DOTGenerator::parseConfiguration(written, rendering, {});
  if (!reread.second.empty() || KRV::DOTGenerator::toJson(reread.first) != written) std::abort();
  return 0;
}
