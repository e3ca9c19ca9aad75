/*
 * Keeps the latest status codes in a ring buffer and answers each question by scanning from its
 * front. Nothing is cached, so an answer reflects the latest push or clear. When fewer codes are
 * stored than asked for, the "any" query shrinks its window, whereas the "all" queries return
 * false.
 */
#include "ModelTracker/KRVTrackingStateHistory.h"

#include <algorithm>

namespace KRV {
namespace {
constexpr int32_t kTracked = 0;
constexpr int32_t kCritical = 1;
constexpr int32_t kSlamPredictedInView = 2;
constexpr int32_t kSlamPredictedOutOfView = 3;

bool isTrackedOrCritical(int32_t code) { return code < kSlamPredictedInView; }
}  // namespace

// Sets the capacity only; unlike std::vector's size constructor it creates no elements, so size()
// starts at 0.
TrackingStateHistory::TrackingStateHistory(std::size_t capacity) : codes_(capacity) {}

void TrackingStateHistory::pushFront(int32_t code) { codes_.push_front(code); }

void TrackingStateHistory::clear() { codes_.clear(); }

bool TrackingStateHistory::isNewestTrackedOrCritical() const {
  return !codes_.empty() && isTrackedOrCritical(codes_.front());
}

bool TrackingStateHistory::anyTrackedOrCritical(int32_t n) const {
  // A negative count, taken as unsigned, is larger than any history.
  const std::size_t count = std::min<std::size_t>(codes_.size(), static_cast<uint32_t>(n));
  return std::any_of(codes_.begin(), codes_.begin() + count, isTrackedOrCritical);
}

bool TrackingStateHistory::newestAllEqual(int32_t n, int32_t code) const {
  if (n < 0) return false;
  const std::size_t count = static_cast<std::size_t>(n);
  if (codes_.size() < count) return false;
  return std::all_of(codes_.begin(), codes_.begin() + count, [code](int32_t c) { return c == code; });
}

bool TrackingStateHistory::allTracked(int32_t n) const { return newestAllEqual(n, kTracked); }

bool TrackingStateHistory::allCritical(int32_t n) const { return newestAllEqual(n, kCritical); }

bool TrackingStateHistory::slamPredictionExhausted(uint32_t frameLimit, bool frameLimitSet,
                                                   int32_t objectVisibleLimit) const {
  uint64_t run = 0;
  uint64_t inView = 0;
  // The first other code ends the run: with 2, 3, 2, 0, 2 from the newest, `run` is 3 and `inView`
  // is 2, so a visible limit of 1 is exceeded but a frame limit of 3 is not.
  for (int32_t code : codes_) {
    if (code != kSlamPredictedInView && code != kSlamPredictedOutOfView) break;
    ++run;
    if (code == kSlamPredictedInView) ++inView;
  }
  if (frameLimitSet && run > frameLimit) return true;
  return objectVisibleLimit >= 0 && inView > static_cast<uint64_t>(objectVisibleLimit);
}

}  // namespace KRV
