#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_HandledObject.h"

namespace ferrox {

// The settings every reader shares, in this order: DelayedConversion
// (false), ReadPMI (false), a reserved flag (false), the length-unit factor
// SetLengthUnit stores (millimetres per unit, 1), and the angle-unit
// coefficient (1, radians). Readers' own parameter bodies derive from it.
class FERROX_EXPORT Base_ReaderParametersImpl : public Base_HandledObject {
public:
  ~Base_ReaderParametersImpl() override;

  bool delayedConversion = false;
  bool readPMI = false;
  bool reserved = false;
  double lengthUnitFactor = 1.0;
  double angleUnitCoefficient = 1.0;
};

}  // namespace ferrox
