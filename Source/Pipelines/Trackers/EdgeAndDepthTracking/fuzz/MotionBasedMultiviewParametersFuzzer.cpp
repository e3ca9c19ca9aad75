// The "motionBasedMultiview" object comes from a tracker configuration, which
// is outside input: any JSON must read or be refused with an exception, and
// what reads must write and read back unchanged.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>

#include <json/value.h>

#include "Base/KRVLog.h"
#include "EdgeAndDepthTracking/KRVMotionBasedMultiviewParameters.h"
#include "TestSupport/KRVFuzzJson.h"

namespace {

bool sameFields(const KRV::EdgeAndDepthTracking::MotionBasedMultiviewParameters& a, const KRV::EdgeAndDepthTracking::MotionBasedMultiviewParameters& b) {
  const bool sameDistance =
      a.minFrameDistance == b.minFrameDistance || (std::isnan(a.minFrameDistance) && std::isnan(b.minFrameDistance));
  return a.viewCount == b.viewCount && a.maxHistorySize == b.maxHistorySize && sameDistance &&
         a.maxFailedFrames == b.maxFailedFrames && a.clearFailureFrames == b.clearFailureFrames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    KRV::Log::the().setLogLevel(KRV::LOG_ERROR);  // the lenient conversions warn
    return true;
  }();
  (void)quiet;

  Json::Value json;
  if (!KRV::Testing::parseFuzzJson(data, size, json)) return 0;

  KRV::EdgeAndDepthTracking::MotionBasedMultiviewParameters parameters;
  try {
    parameters = KRV::EdgeAndDepthTracking::MotionBasedMultiviewParameters::parse(json, parameters);
  } catch (const std::exception&) {
    return 0;
  }
  const KRV::EdgeAndDepthTracking::MotionBasedMultiviewParameters reread =
      KRV::EdgeAndDepthTracking::MotionBasedMultiviewParameters::parse(parameters.toJson(), {});
  if (!sameFields(parameters, reread)) std::abort();
  return 0;
}
