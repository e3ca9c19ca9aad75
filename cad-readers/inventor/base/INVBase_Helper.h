#pragma once

#include "base/ACIS_ReaderParameters.h"
#include "kit/Exchange/INV_ReaderParameters.h"

namespace ferrox::internal {

class INVBase_Helper {
public:
  // Default ACIS reader parameters with the settings every reader shares
  // copied from the Inventor reader's (delayed conversion, PMI, the reserved
  // flag, the length-unit factor and the angle-unit coefficient).
  static ACIS_ReaderParameters CreateACISParameters(const INV_ReaderParameters& parameters);
};

}  // namespace ferrox::internal
