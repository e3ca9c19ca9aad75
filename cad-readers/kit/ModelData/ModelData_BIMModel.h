#pragma once

#include "kit/Base/Base_Export.h"

namespace ferrox {

// The target of a building-model transfer. No reader of this kit gives one;
// the class exists for the readers' transfer slot (which answers false).
class FERROX_EXPORT ModelData_BIMModel {};

}  // namespace ferrox
