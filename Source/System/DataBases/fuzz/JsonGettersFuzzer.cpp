// Configuration and command parameters reach the JSON helpers: any document
// must convert or be refused with the documented exceptions:
// JsonParsingException and SDK exceptions, the JSON library's range error for
// a number outside the target's range, and the standard library's
// invalid-argument and out-of-range errors of the text-to-number conversions.
// The range getters turn JsonParsingException into their default and let
// those other conversion errors through.
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base/KRVException.h"
#include "Base/KRVInitIssueList.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVJsonUtils.h"

namespace {

// Runs one conversion; the documented failures are expected, anything else
// escapes and is a finding.
template <typename F>
void tryConvert(F&& convert) {
  try {
    convert();
  } catch (const JsonUtils::JsonParsingException&) {
  } catch (const KRV::Exception&) {
  } catch (const Json::LogicError&) {
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
}

// The range getters must not throw JsonParsingException: they use the default.
template <typename F>
void tryRange(F&& get) {
  try {
    get();
  } catch (const Json::LogicError&) {
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
}

void convertAll(const Json::Value& value) {
  KRV::InitIssueList issues;
  tryConvert([&] { JsonUtils::poseFromJson(value, issues); });
  tryConvert([&] { JsonUtils::intrinsicsFromJson(value); });
  tryConvert([&] { JsonUtils::matrix4FromJson(value, 0); });
  tryConvert([&] { JsonUtils::matrix4FromJson(value, 1); });
  tryConvert([&] { JsonUtils::getConvertedOrThrow<JsonUtils::Vector3d>(value); });
  tryConvert([&] { JsonUtils::getConvertedOrThrow<JsonUtils::Quaternionf>(value); });
  tryConvert([&] { JsonUtils::getConvertedOrThrow<KRV::PixelRGB>(value); });
  tryConvert([&] { JsonUtils::getConvertedOrThrow<std::vector<int>>(value); });
  tryConvert([&] { JsonUtils::getConvertedOrThrow<std::vector<float>>(value); });
  tryConvert([&] { JsonUtils::getConvertedOrThrow<std::vector<std::string>>(value); });
  tryConvert([&] { JsonUtils::getConvertedOrThrow<int>(value); });
  tryConvert([&] { JsonUtils::getOrThrow<unsigned int>(value); });
  tryConvert([&] { JsonUtils::getOrThrow<long long>(value); });
  tryConvert([&] { JsonUtils::getOrThrow<JsonUtils::Vector3i>(value); });
  tryConvert([&] { JsonUtils::getOrThrow<JsonUtils::Quaterniond>(value); });
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (const std::string& key : {std::string("a"), std::string("b"), std::string("metric")}) {
    tryRange([&] { JsonUtils::getConvertedInRange(value, key, 5, -10, 10); });
    tryRange([&] {
      JsonUtils::getConvertedInRange(value, key, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    });
    tryRange([&] { JsonUtils::getConvertedInRange(value, key, 0.5, 0.0, 1.0); });
    tryRange([&] { JsonUtils::getConvertedInRange(value, key, 0.0, -kInfinity, kInfinity); });
  }
  tryRange([&] { JsonUtils::getMetric(value, 1.0f); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    return true;
  }();
  (void)quiet;
  Json::Value document;
  try {
    document = JsonUtils::parse(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const Json::Exception&) {
    return 0;
  }
  convertAll(document);
  // Poses and intrinsics are usually members of a larger object.
  if (document.isObject())
    for (const std::string& name : document.getMemberNames()) convertAll(document[name]);
  return 0;
}
