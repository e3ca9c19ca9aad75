// Model property records from commands and stored configurations: every
// reader either succeeds or throws a parameter exception, and what it read
// writes back to JSON that reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include <json/reader.h>

#include "ARE/KRVModelProperties.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVFuzzJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Log::the().setLogLevel(KRV::LOG_ERROR);
  Json::Value value;
  if (!KRV::Testing::parseFuzzJson(data, size, value)) return 0;
  KRV::InitIssueList issues;
  try {
    KRV::NamedModelPropertiesUpdate update = KRV::parseNamedModelProperties(value, issues);
    const Json::Value written = KRV::writeNamedModelPropertiesUpdate(update);
    KRV::NamedModelPropertiesUpdate again = KRV::parseNamedModelProperties(written, issues);
    if (again.name != update.name || again.uri != update.uri || again.enabled != update.enabled) __builtin_trap();
    KRV::ModelProperties properties;
    KRV::applyModelPropertiesUpdate(
        update, properties, [](const std::string&, KRV::InitIssueList&) { return ARE::Model(); }, issues);
    KRV::writeModelProperties(properties);
  } catch (const KRV::ParameterException&) {
  }
  try {
    KRV::parseNamedModelPropertiesStrict(value, issues);
  } catch (const KRV::ParameterException&) {
  }
  return 0;
}
