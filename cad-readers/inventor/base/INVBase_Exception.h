#pragma once

#include "kit/Base/Base_Exception.h"

namespace ferrox::internal {

// Errors of the Inventor reader that end a read with a logged message and a
// false answer, not with an exception reaching the caller: a file that is no
// Inventor document, or whose container cannot be opened.
class INVBase_Exception : public Base_Exception {
public:
  explicit INVBase_Exception(const Base_UTF16String& message) : Base_Exception(message) {}
};

}  // namespace ferrox::internal
