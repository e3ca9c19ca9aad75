#pragma once

// The JSON form of the motion-based multi-view settings, the model tracker's
// "motionBasedMultiview" object: {"viewCount", "maxHistorySize",
// "minFrameDistance", "maxFailedFrames", "clearFailureFrames"}.

#include <json/value.h>

#include "Base/KRVExport.h"
#include "EdgeAndDepthTracking/KRVMotionBasedMultiviewParameters.h"

namespace KRV::MotionBasedMultiviewJson {

using Parameters = EdgeAndDepthTracking::MotionBasedMultiviewParameters;

/// The members of `json` read over `defaults`; absent or null keys keep
/// their default. The counts must be unsigned 32-bit integers
/// (ParameterWrongType<unsigned int>), "minFrameDistance" a number and
/// "clearFailureFrames" a bool (the lenient conversions apply). On a failure
/// nothing of the caller's changes.
KW_EXPORT Parameters parse(const Json::Value& json, const Parameters& defaults);

/// The five keys: the counts as 32-bit integers, the distance as a real, the
/// flag as a bool.
KW_EXPORT Json::Value toJson(const Parameters& parameters);

}  // namespace KRV::MotionBasedMultiviewJson
