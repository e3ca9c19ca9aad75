#pragma once

#include <Standard_Transient.hxx>

#include <cstdint>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Curve.h"

namespace ferrox::internal {

// A driver's result for a curve of space: the kit curve and a flag byte.
class FERROX_EXPORT BaseGGeom_MDCurve : public Standard_Transient {
public:
  explicit BaseGGeom_MDCurve(const ModelData_Curve& curve, std::uint8_t flag = 0) : myCurve(curve), myFlag(flag) {}

  const ModelData_Curve& Curve() const noexcept { return myCurve; }
  std::uint8_t Flag() const noexcept { return myFlag; }
  void SetFlag(std::uint8_t flag) noexcept { myFlag = flag; }

  DEFINE_STANDARD_RTTIEXT(BaseGGeom_MDCurve, Standard_Transient)

private:
  ModelData_Curve myCurve;
  std::uint8_t myFlag;
};

}  // namespace ferrox::internal
