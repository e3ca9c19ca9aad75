// The "autoInit" object comes from a tracker configuration, which is outside
// input: any JSON must read or be refused with an exception, and the written
// form of what reads must read back to the same written form.
#include <cstdint>
#include <cstdlib>
#include <exception>

#include <json/value.h>

#include "DOTTracker/KRVDOTGenerator.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  Json::Value json;
  if (!KRV::Testing::parseFuzzJson(data, size, json)) return 0;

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
