// The "autoInit" object comes from a tracker configuration, which is outside
// input: any JSON must read or be refused with an exception, and what reads
// must write and read back to the same written form.
#include <cstdint>
#include <cstdlib>
#include <exception>

#include <json/value.h>

#include "Managers/KRVAutoInitManager.h"
#include "TestSupport/KRVFuzzJson.h"
#include "TestSupport/KRVFuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();

  Json::Value json;
  if (!KRV::Testing::parseFuzzJson(data, size, json)) return 0;

  const KRV::EdgeRenderParameters rendering;
  KRV::AutoInitManager::Configuration configuration;
  try {
    configuration = KRV::AutoInitManager::parseConfiguration(json, rendering, false, configuration).first;
  } catch (const std::exception&) {
    return 0;
  }
  const Json::Value written = KRV::AutoInitManager::toJson(configuration);
  const KRV::AutoInitManager::Configuration reread =
      KRV::AutoInitManager::parseConfiguration(written, rendering, false, {}).first;
  if (KRV::AutoInitManager::toJson(reread) != written) std::abort();
  return 0;
}
