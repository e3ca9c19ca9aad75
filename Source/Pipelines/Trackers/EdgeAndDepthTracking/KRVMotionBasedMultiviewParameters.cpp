#include "EdgeAndDepthTracking/KRVMotionBasedMultiviewParameters.h"

#include <limits>

#include "DataBases/KRVJsonUtils.h"

namespace KRV::EdgeAndDepthTracking {
namespace {

// An unsigned 32-bit member over a 64-bit default that is kept whole when the
// member is absent or null.
uint64_t readCount(const Json::Value& json, const char* key, uint64_t defaultValue) {
  if (KRV::Parameter::Detail::member(json, key).isNull()) return defaultValue;
  return KRV::Parameter::getOrThrow<unsigned int>(json, key);
}

// The counts are written as signed 32-bit integers. A count the reader accepts
// but that does not fit them is written unsigned, so that it reads back as it was.
Json::Value countToJson(uint64_t count) {
  if (count <= static_cast<uint64_t>(std::numeric_limits<Json::Int>::max()))
    return Json::Value(static_cast<Json::Int>(count));
  return Json::Value(static_cast<Json::UInt64>(count));
}

}  // namespace

MotionBasedMultiviewParameters MotionBasedMultiviewParameters::parse(const Json::Value& json,
                                                                     const MotionBasedMultiviewParameters& defaults) {
  MotionBasedMultiviewParameters parameters = defaults;
  parameters.viewCount = readCount(json, "viewCount", defaults.viewCount);
  parameters.maxHistorySize = readCount(json, "maxHistorySize", defaults.maxHistorySize);
  parameters.minFrameDistance = KRV::Parameter::getOrDefault<double>(json, "minFrameDistance", defaults.minFrameDistance);
  parameters.maxFailedFrames = readCount(json, "maxFailedFrames", defaults.maxFailedFrames);
  parameters.clearFailureFrames = KRV::Parameter::getOrDefault<bool>(json, "clearFailureFrames", defaults.clearFailureFrames);
  return parameters;
}

Json::Value MotionBasedMultiviewParameters::toJson() const {
  Json::Value json(Json::objectValue);
  json["viewCount"] = countToJson(viewCount);
  json["maxHistorySize"] = countToJson(maxHistorySize);
  json["minFrameDistance"] = Json::Value(minFrameDistance);
  json["maxFailedFrames"] = countToJson(maxFailedFrames);
  json["clearFailureFrames"] = Json::Value(clearFailureFrames);
  return json;
}

}  // namespace KRV::EdgeAndDepthTracking
