#pragma once

#include <optional>

#include "kit/Base/Base_LengthUnit.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"

namespace ferrox {

// A writer's settings: the unit it writes in (unset: the model's, or the
// format's own where it fixes one) and the polygonal levels it takes
// (PreferredLOD, a ModelData_RepresentationMask; the finest of those a part
// has, else the finest the part has).
class Base_WriterParameters {
public:
  virtual ~Base_WriterParameters() = default;

  const std::optional<Base_LengthUnit>& LengthUnit() const noexcept { return myUnit; }
  void SetLengthUnit(Base_LengthUnit unit) noexcept { myUnit = unit; }
  unsigned PreferredLOD() const noexcept { return myLOD; }
  void SetPreferredLOD(unsigned mask) noexcept { myLOD = mask; }

private:
  std::optional<Base_LengthUnit> myUnit;
  unsigned myLOD = ModelData_RM_Poly;
};

}  // namespace ferrox
