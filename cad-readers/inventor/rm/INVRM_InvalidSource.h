#pragma once

#include "base/INVBase_Exception.h"

namespace ferrox::internal {

// A file that cannot be read as an Inventor document: an extension the
// reader does not take, or a container that does not open.
class INVRM_InvalidSource : public INVBase_Exception {
public:
  explicit INVRM_InvalidSource(const Base_UTF16String& message) : INVBase_Exception(message) {}
};

}  // namespace ferrox::internal
