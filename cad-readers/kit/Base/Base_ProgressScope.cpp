/*
 * Maps nested, weighted steps onto one value. Opening a scope takes steps from its parent under
 * the state's mutex and makes it the innermost; closing it restores the enclosing scope, then
 * advances the status to the end of its span.
 */
#include "kit/Base/Base_ProgressScope.h"

#include <algorithm>

#include "kit/Base/Base_ProgressState.h"

namespace ferrox {

Base_ProgressScope::Base_ProgressScope(const Base_ProgressStatus& status, double weight) : myStatus(status) {
  std::lock_guard<std::mutex> lock(myStatus.myState->mutex);
  Open(myStatus.myState->innermost, weight);
}

Base_ProgressScope::Base_ProgressScope(Base_ProgressScope& parent, double weight) : myStatus(parent.myStatus) {
  std::lock_guard<std::mutex> lock(myStatus.myState->mutex);
  Open(&parent, weight);
}

void Base_ProgressScope::Open(Base_ProgressScope* parent, double weight) {
  auto& state = *myStatus.myState;
  myParent = parent;
  myEnclosing = state.innermost;
  if (parent != nullptr) {
    parent->Take(weight, mySpanStart, mySpanEnd);
  } else {
    // An outermost scope: what the status has not reached yet.
    mySpanStart = state.value.load(std::memory_order_relaxed);
    mySpanEnd = 100;
  }
  state.innermost = this;
}

Base_ProgressScope::~Base_ProgressScope() {
  auto& state = *myStatus.myState;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.innermost == this) {
      state.innermost = myEnclosing;
    }
  }
  // Runs after the lock is released: Advance may call the observer, and opening a scope there
  // would lock the same mutex again.
  myStatus.Advance(mySpanEnd);
}

void Base_ProgressScope::SetRange(double first, double last) noexcept {
  std::lock_guard<std::mutex> lock(myStatus.myState->mutex);
  myFirst = first;
  myLast = last > first ? last : first;
  myPosition = myFirst;
}

void Base_ProgressScope::Take(double weight, double& spanStart, double& spanEnd) {
  const double remaining = myLast - myPosition;
  // The negated test also gives a NaN weight all that remains. In a span of 0 to 50 with 30 of 100
  // steps taken, weight 20 covers 15 to 25.
  const double steps = (weight < 0 || !(weight <= remaining)) ? remaining : weight;
  spanStart = ToSpan(myPosition);
  myPosition += steps;
  spanEnd = ToSpan(myPosition);
}

double Base_ProgressScope::ToSpan(double step) const noexcept {
  if (!(myLast > myFirst)) {
    return mySpanEnd;
  }
  const double fraction = std::clamp((step - myFirst) / (myLast - myFirst), 0.0, 1.0);
  return mySpanStart + fraction * (mySpanEnd - mySpanStart);
}

}  // namespace ferrox
