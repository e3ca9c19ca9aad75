#pragma once

// Settings of the motion-based multi-view pass: earlier views of a single
// moving camera are added to the current frame's view. The defaults are the
// values the configuration switches on with "motionBasedMultiview": true.

#include <cstdint>

#include <json/value.h>

#include "Base/KRVExport.h"

namespace KRV::EdgeAndDepthTracking {

struct KW_EXPORT MotionBasedMultiviewParameters {
  /// Most views used per frame, the current view included.
  uint64_t viewCount = 2;
  /// Capacity of the frame history.
  uint64_t maxHistorySize = 2;
  /// Least distance, in model units, between the camera centre of a new view
  /// and that of the newest stored view.
  double minFrameDistance = 0.0;
  /// Failed multi-view results in a row that are tolerated; 0 never clears.
  uint64_t maxFailedFrames = 0;
  /// After each multi-view run, drop the stored views up to the last failing one.
  bool clearFailureFrames = false;

  /// The model tracker's "motionBasedMultiview" object {"viewCount",
  /// "maxHistorySize", "minFrameDistance", "maxFailedFrames",
  /// "clearFailureFrames"} read over `defaults`; absent or null keys keep
  /// their default. The counts must be unsigned 32-bit integers
  /// (ParameterWrongType<unsigned int>), "minFrameDistance" a number and
  /// "clearFailureFrames" a bool (the lenient conversions apply). On a failure
  /// nothing of the caller's changes.
  static MotionBasedMultiviewParameters parse(const Json::Value& json, const MotionBasedMultiviewParameters& defaults);

  /// The five keys: the counts as 32-bit integers, the distance as a real, the
  /// flag as a bool.
  Json::Value toJson() const;
};

}  // namespace KRV::EdgeAndDepthTracking
