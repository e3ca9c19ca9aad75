#pragma once

#include "kit/Exchange/Base_ReaderParameters.h"

namespace ferrox::internal {

// The settings of the ACIS body reader: the common reader settings, in a
// body of its own (copies share it, as every reader's parameters do), and
// the length of the data's unit in millimetres, which the reader takes from
// the data's header. Shapes are built in the data's own units.
class ACIS_ReaderParameters : public Base_ReaderParameters {
public:
  ACIS_ReaderParameters();

  // Millimetres per unit of the data (the common length-unit factor).
  void SetLengthUnitFactor(double factor) noexcept { Body().lengthUnitFactor = factor; }
};

}  // namespace ferrox::internal
