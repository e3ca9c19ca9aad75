/*
 * Copies the scope's status and span when constructed, then reports through that copy.
 */
#include "kit/Base/Base_OCCProgressIndicator.h"

IMPLEMENT_STANDARD_RTTIEXT(ferrox::Base_OCCProgressIndicator, Message_ProgressIndicator)

namespace ferrox {

Base_OCCProgressIndicator::Base_OCCProgressIndicator(const Base_ProgressScope& scope)
    : myStatus(scope.Status()), mySpanStart(scope.SpanStart()), mySpanEnd(scope.SpanEnd()) {}

Standard_Boolean Base_OCCProgressIndicator::UserBreak() { return myStatus.WasCanceled(); }

// In a span of 20 to 60, position 0.5 advances the status to 20 + 0.5 * 40 = 40.
void Base_OCCProgressIndicator::Show(const Message_ProgressScope&, const Standard_Boolean) {
  // GetPosition is OpenCASCADE's whole progress, 0 to 1.
  myStatus.Advance(mySpanStart + GetPosition() * (mySpanEnd - mySpanStart));
}

}  // namespace ferrox
