#pragma once

// Settings of the motion-based multi-view pass: earlier views of a single
// moving camera are added to the current frame's view. The defaults are the
// values the configuration switches on with "motionBasedMultiview": true.

#include <cstdint>

namespace KRV::EdgeAndDepthTracking {

struct MotionBasedMultiviewParameters {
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
};

}  // namespace KRV::EdgeAndDepthTracking
