/*
 * Works on the state that copies share: a cancel flag that is set but never cleared, and a value
 * that only rises, up to 100.
 */
#include "kit/Base/Base_ProgressStatus.h"

#include <algorithm>

#include "kit/Base/Base_ProgressState.h"

namespace ferrox {

Base_ProgressStatus::Base_ProgressStatus() : myState(std::make_shared<State>()) {}

Base_ProgressStatus::~Base_ProgressStatus() = default;

// Pairs with the acquire load in WasCanceled: a thread that sees the flag also sees what was
// written before it.
void Base_ProgressStatus::Cancel() noexcept { myState->canceled.store(true, std::memory_order_release); }

bool Base_ProgressStatus::WasCanceled() const noexcept { return myState->canceled.load(std::memory_order_acquire); }

double Base_ProgressStatus::Value() const noexcept { return myState->value.load(std::memory_order_relaxed); }

void Base_ProgressStatus::Advance(double value) noexcept {
  if (!(value > 0)) {
    return;  // also NaN
  }
  value = std::min(value, 100.0);
  double current = myState->value.load(std::memory_order_relaxed);
  // A failed exchange reloads current, so the loop ends without a call once another thread has
  // reached the value.
  while (current < value) {
    if (myState->value.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
      if (myState->observer) {
        myState->observer(value);
      }
      return;
    }
  }
}

void Base_ProgressStatus::SetObserver(std::function<void(double)> observer) { myState->observer = std::move(observer); }

}  // namespace ferrox
