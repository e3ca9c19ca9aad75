#pragma once

#include <Standard_Transient.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Curve2d.h"

namespace ferrox::internal {

// A driver's result for a curve in a surface's parameter plane, in the
// parameters the file gives (BaseGGeom_MDSurface's transformer maps it).
class FERROX_EXPORT BaseGGeom_MDPCurve : public Standard_Transient {
public:
  explicit BaseGGeom_MDPCurve(const ModelData_Curve2d& curve) : myCurve(curve) {}

  const ModelData_Curve2d& Curve() const noexcept { return myCurve; }

  DEFINE_STANDARD_RTTIEXT(BaseGGeom_MDPCurve, Standard_Transient)

private:
  ModelData_Curve2d myCurve;
};

}  // namespace ferrox::internal
