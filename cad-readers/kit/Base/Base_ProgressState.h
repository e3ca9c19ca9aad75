#pragma once

#include <atomic>
#include <mutex>

#include "kit/Base/Base_ProgressStatus.h"

namespace ferrox {

// The state that copies of a Base_ProgressStatus share (inside the kit
// only): the cancellation, the value, the innermost open scope, under the
// mutex with which scopes open and take their steps, and the observer of the
// value.
struct Base_ProgressStatus::State {
  std::atomic<bool> canceled{false};
  std::atomic<double> value{0};
  std::mutex mutex;
  Base_ProgressScope* innermost = nullptr;
  std::function<void(double)> observer;
};

}  // namespace ferrox
