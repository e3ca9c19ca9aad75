#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_ProgressStatus.h"

namespace ferrox {

// A weighted part of a progress range. A scope covers a span of its
// status's 0 to 100; it is split into steps by SetRange (by default 100
// steps, 0 to 100), and a child scope of weight w takes the next w steps of
// its parent's span (weight -1, or more than remain: all that remain). A
// scope opened on a status nests in the innermost scope still open on it, or
// takes the status's whole remaining range when none is. The destructor
// completes the scope: the status's value reaches the end of its span.
// Scopes of one status are opened and closed in nested order.
class FERROX_EXPORT Base_ProgressScope {
public:
  explicit Base_ProgressScope(const Base_ProgressStatus& status, double weight = -1);
  explicit Base_ProgressScope(Base_ProgressScope& parent, double weight = -1);
  Base_ProgressScope(const Base_ProgressScope&) = delete;
  Base_ProgressScope& operator=(const Base_ProgressScope&) = delete;
  ~Base_ProgressScope();

  // Splits the scope into last - first steps, of which none is taken yet;
  // an empty or reversed range has no steps (children then take nothing).
  void SetRange(double first, double last) noexcept;

  bool WasCanceled() const noexcept { return myStatus.WasCanceled(); }
  const Base_ProgressStatus& Status() const noexcept { return myStatus; }

  // The span of the status's 0 to 100 that the scope covers.
  double SpanStart() const noexcept { return mySpanStart; }
  double SpanEnd() const noexcept { return mySpanEnd; }

private:
  void Open(Base_ProgressScope* parent, double weight);
  // Takes the next weight steps (all that remain for -1): their span.
  void Take(double weight, double& spanStart, double& spanEnd);
  double ToSpan(double step) const noexcept;

  Base_ProgressStatus myStatus;
  Base_ProgressScope* myParent = nullptr;
  Base_ProgressScope* myEnclosing = nullptr;  // the innermost scope before this one opened
  double mySpanStart = 0;
  double mySpanEnd = 100;
  double myFirst = 0;
  double myLast = 100;
  double myPosition = 0;
};

}  // namespace ferrox
