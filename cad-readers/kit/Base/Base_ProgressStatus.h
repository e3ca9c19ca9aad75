#pragma once

#include <memory>

#include "kit/Base/Base_Export.h"

namespace ferrox {

class Base_ProgressScope;

// The progress and cancellation of one operation. Copies (and assignments)
// share one state: a cancellation asked through any copy is seen by all, on
// any thread. The value runs from 0 to 100 as the scopes opened on the
// status complete (Base_ProgressScope).
class FERROX_EXPORT Base_ProgressStatus {
public:
  Base_ProgressStatus();
  Base_ProgressStatus(const Base_ProgressStatus&) = default;
  Base_ProgressStatus& operator=(const Base_ProgressStatus&) = default;
  ~Base_ProgressStatus();

  void Cancel() noexcept;
  bool WasCanceled() const noexcept;
  // 0 to 100; it never decreases.
  double Value() const noexcept;

  // Raises the value to at least the given one (within 0 to 100).
  void Advance(double value) noexcept;

private:
  friend class Base_ProgressScope;
  struct State;
  std::shared_ptr<State> myState;
};

}  // namespace ferrox
