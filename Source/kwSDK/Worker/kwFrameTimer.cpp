#include "Worker/kwFrameTimer.h"

namespace KRV {
namespace kwSDK {

void FrameTimer::setTargetFPS(int32_t fps) {
  targetFPS_ = fps;
  if (fps > 0) interval_ = Duration(static_cast<int64_t>(1000000 / fps) * 1000);
}

void FrameTimer::restart(TimePoint now) {
  referenceTime_ = now;
  elapsed_ = Duration(0);
}

FrameTimer::Duration FrameTimer::pace(TimePoint now) {
  if (targetFPS_ <= 0) {
    elapsed_ = now - referenceTime_;
    referenceTime_ = now;
    return Duration(0);
  }
  // The previous deadline still lies ahead (the turn was woken early): the
  // next frame is one interval from now.
  TimePoint deadline = now < referenceTime_ ? now + interval_ : referenceTime_ + interval_;
  const Duration wait = deadline - now;
  // Woken before its deadline, the turn reports no negative time.
  elapsed_ = now < referenceTime_ ? Duration(0) : now - referenceTime_;
  referenceTime_ = deadline;
  if (wait >= Duration(0)) return wait;
  if (deadline + interval_ < now) referenceTime_ = now;  // more than one frame late: resynchronise
  return Duration(0);
}

}  // namespace kwSDK
}  // namespace KRV
