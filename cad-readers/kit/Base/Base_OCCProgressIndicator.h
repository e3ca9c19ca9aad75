#pragma once

#include <Message_ProgressIndicator.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_ProgressScope.h"
#include "kit/Base/Base_ProgressStatus.h"

namespace ferrox {

// Hands a kit scope to OpenCASCADE's readers, writers and mesher: their
// progress (Start() gives the range to pass them) moves the status within
// the scope's span, and a cancelled status stops them (UserBreak).
class FERROX_EXPORT Base_OCCProgressIndicator : public Message_ProgressIndicator {
  DEFINE_STANDARD_RTTIEXT(Base_OCCProgressIndicator, Message_ProgressIndicator)
public:
  explicit Base_OCCProgressIndicator(const Base_ProgressScope& scope);

  Standard_Boolean UserBreak() override;
  void Show(const Message_ProgressScope& scope, const Standard_Boolean force) override;

private:
  Base_ProgressStatus myStatus;
  double mySpanStart;
  double mySpanEnd;
};

}  // namespace ferrox
