#pragma once

// Pacing state of a worker thread: one frame every `interval` nanoseconds of
// the steady clock. After each turn the thread asks `pace` how long to sleep.
// A turn that overran its frame by at most one interval keeps the schedule (the
// next turn starts at once and catches up); one that overran by more restarts
// the schedule from now, giving up the missed frames.

#include <chrono>
#include <cstdint>

namespace KRV {
namespace kwSDK {

class FrameTimer {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = std::chrono::nanoseconds;

  explicit FrameTimer(TimePoint now = Clock::now()) : referenceTime_(now) {}

  /// Stores the rate; recomputes the interval only for a rate above 0 as
  /// (1000000 / fps) * 1000 ns. 0 or less switches pacing off.
  void setTargetFPS(int32_t fps);
  int32_t getTargetFPS() const { return targetFPS_; }
  Duration getInterval() const { return interval_; }
  bool pacingEnabled() const { return targetFPS_ > 0; }

  /// Start of the thread: the schedule begins now, nothing elapsed yet.
  void restart(TimePoint now);

  /// One pacing decision for a turn whose work ended at `now`. Updates the
  /// reference and elapsed times and returns the time to sleep (zero or more).
  Duration pace(TimePoint now);

  /// Time from the previous reference time to the end of the last turn.
  Duration getElapsed() const { return elapsed_; }
  TimePoint getReferenceTime() const { return referenceTime_; }

 private:
  int32_t targetFPS_ = 30;
  TimePoint referenceTime_;
  Duration elapsed_{0};
  Duration interval_{33'333'000};
};

}  // namespace kwSDK
}  // namespace KRV
