#pragma once

#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// A parsed Inventor document, a part or an assembly. Path is the document's
// path where the reader needs it (an assembly's, or a part read on its own
// once it is transferred).
class INVBase_BaseModel {
public:
  virtual ~INVBase_BaseModel() = default;

  Base_UTF16String Path;
};

}  // namespace ferrox::internal
