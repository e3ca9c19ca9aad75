#pragma once

// Settings of motion-based multi-view tracking: a single moving camera's
// earlier views serve as further views of the current frame. The model
// tracker's configuration holds them optionally ("motionBasedMultiview"); the
// defaults are the values the key's `true` switches on.

#include <cstdint>

#include <json/value.h>

#include "Base/KRVExport.h"

namespace KRV {

struct KW_EXPORT MotionBasedMultiviewParameters {
  /// Most views used per frame, the current view included.
  uint64_t viewCount = 2;
  /// Capacity of the frame history.
  uint64_t maxHistorySize = 2;
  /// Least distance (model units) between the camera centre of a new view and
  /// that of the newest stored view for the new view to be recorded.
  double minFrameDistance = 0.0;
  /// Failed multi-view results in a row that are tolerated; one more clears
  /// the history. 0 never clears by count.
  uint64_t maxFailedFrames = 0;
  /// After each multi-view run, drop the stored views up to the last one that failed.
  bool clearFailureFrames = false;

  /// The members of `json` read over `defaults`; absent or null keys keep
  /// their default. The counts must be unsigned 32-bit integers
  /// (ParameterWrongType<unsigned int>), "minFrameDistance" a number and
  /// "clearFailureFrames" a bool (the lenient conversions apply).
  static MotionBasedMultiviewParameters parse(const Json::Value& json, const MotionBasedMultiviewParameters& defaults);

  /// {"viewCount", "maxHistorySize", "minFrameDistance", "maxFailedFrames",
  /// "clearFailureFrames"}: the counts as 32-bit integers, the distance as a
  /// real, the flag as a bool.
  Json::Value toJson() const;

  bool operator==(const MotionBasedMultiviewParameters&) const = default;
};

}  // namespace KRV
