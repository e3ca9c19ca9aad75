#pragma once

#include <gp_Ax22d.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Direction2d.h"
#include "kit/ModelData/ModelData_Point2d.h"

namespace ferrox {

// A placement of the plane (location, X direction, and a Y direction turned
// counter-clockwise from it when direct, clockwise otherwise), over gp_Ax22d.
// A non-finite location or a zero direction is refused with a Base_Exception.
class FERROX_EXPORT ModelData_Axis2Placement2d {
public:
  ModelData_Axis2Placement2d() = default;
  ModelData_Axis2Placement2d(const ModelData_Point2d& location, const ModelData_Direction2d& xDirection,
                             bool isDirect = true);
  explicit ModelData_Axis2Placement2d(const gp_Ax22d& axis) noexcept : myAxis(axis) {}

  ModelData_Point2d Location() const noexcept { return ModelData_Point2d(myAxis.Location()); }
  ModelData_Direction2d XDirection() const noexcept { return ModelData_Direction2d(myAxis.XDirection()); }
  ModelData_Direction2d YDirection() const noexcept { return ModelData_Direction2d(myAxis.YDirection()); }
  const gp_Ax22d& Ax22d() const noexcept { return myAxis; }

private:
  gp_Ax22d myAxis;
};

}  // namespace ferrox
