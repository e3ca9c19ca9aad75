#pragma once

#include "kit/Base/Base_Export.h"

namespace ferrox::internal {

// What a reader or writer tells the generator about the run it belongs to.
// The generator keeps it for its callers and reads nothing of it.
class FERROX_EXPORT Base_RWInfo {
public:
  virtual ~Base_RWInfo();
};

}  // namespace ferrox::internal
