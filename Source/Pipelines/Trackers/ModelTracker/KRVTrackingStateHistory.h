#pragma once

// The newest tracking status codes of one model-tracker pipeline, newest
// first, with the questions the tracking and prediction steps ask of them:
// has the object been tracked lately, has it been tracked for a while, and for
// how long has only the external SLAM prediction carried its pose.
// Status codes: 0 tracked, 1 critical, 2 and 3 the pose carried by SLAM
// prediction alone (2 with the object expected in view, 3 out of view),
// anything else lost. No lock: the owning pipeline serialises its users.

#include <cstddef>
#include <cstdint>

#include <boost/circular_buffer.hpp>

#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT TrackingStateHistory {
 public:
  /// Keeps at most `capacity` codes. Throws std::length_error "circular_buffer"
  /// when the capacity exceeds what a buffer can hold.
  explicit TrackingStateHistory(std::size_t capacity);

  /// Records `code` as the newest, dropping the oldest when full; with
  /// capacity 0 nothing is stored.
  void pushFront(int32_t code);
  void clear();
  /// The number of stored codes.
  std::size_t size() const { return codes_.size(); }

  /// True when there is a code and the newest is tracked or critical.
  bool isNewestTrackedOrCritical() const;
  /// True when one of the newest min(size, n) codes is tracked or critical.
  /// n = 0 gives false; a negative n covers every stored code.
  bool anyTrackedOrCritical(int32_t n) const;
  /// True when at least n codes are stored and the newest n are all tracked.
  /// n = 0 gives true, a negative n false.
  bool allTracked(int32_t n) const;
  /// As allTracked, for critical.
  bool allCritical(int32_t n) const;
  /// Over the run of SLAM-predicted codes (2 or 3) starting at the newest:
  /// true when `frameLimitSet` and the run is longer than `frameLimit`, else
  /// true when `objectVisibleLimit` is not negative and the run holds more
  /// than `objectVisibleLimit` codes 2.
  bool slamPredictionExhausted(uint32_t frameLimit, bool frameLimitSet, int32_t objectVisibleLimit) const;

 private:
  bool newestAllEqual(int32_t n, int32_t code) const;

  boost::circular_buffer<int32_t> codes_;  // newest first
};

}  // namespace KRV
