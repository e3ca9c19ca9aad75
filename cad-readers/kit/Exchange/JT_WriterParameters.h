/*
 * Adds two JT options to the base writer's settings, plain values that are stored without any
 * check.
 */
#pragma once

#include "kit/Base/Base_LengthUnit.h"
#include "kit/Exchange/Base_WriterParameters.h"

namespace ferrox {

// JT writing settings.
class JT_WriterParameters : public Base_WriterParameters {
public:
  bool SaveBRepRepresentation() const noexcept { return mySaveBRep; }
  void SetSaveBRepRepresentation(bool save) noexcept { mySaveBRep = save; }
  Base_LengthUnit PolyRepresentationUnit() const noexcept { return myPolyUnit; }
  void SetPolyRepresentationUnit(Base_LengthUnit unit) noexcept { myPolyUnit = unit; }

private:
  // Until a caller sets this, no B-rep is asked for.
  bool mySaveBRep = false;
  Base_LengthUnit myPolyUnit = Base_LU_Millimeters;
};

}  // namespace ferrox
