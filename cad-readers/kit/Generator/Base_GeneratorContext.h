#pragma once

#include "kit/Base/Base_Export.h"

namespace ferrox::internal {

// The base of what a reader shares with its drivers for one generator (a
// model tolerance, for example); the generator keeps it and hands it out.
class FERROX_EXPORT Base_GeneratorContext {
public:
  virtual ~Base_GeneratorContext();
};

}  // namespace ferrox::internal
