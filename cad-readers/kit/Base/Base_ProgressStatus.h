#pragma once

#include <functional>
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

  // Told of each rise of the value, with the new value, on the thread whose
  // scope or call raised it, after the scopes' lock is released: a watcher
  // may cancel the status there, and the work sees it at its next test. Set
  // it before the status is handed to the work it watches; it must not
  // throw, and it holds no copy of the status (the status holds it). An
  // empty function removes it.
  void SetObserver(std::function<void(double)> observer);

private:
  friend class Base_ProgressScope;
  struct State;
  std::shared_ptr<State> myState;
};

}  // namespace ferrox
