// The "autoInit" object comes from a tracker configuration, which is outside
// input: any JSON must read or be refused with an exception, and what reads
// must write and read back to the same written form.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include <json/reader.h>

#include "Managers/KRVAutoInitManager.h"
#include "TestSupport/KRVFuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();

  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value json;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &json, &errors)) return 0;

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
