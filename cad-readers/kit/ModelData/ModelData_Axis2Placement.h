#pragma once

#include <gp_Ax2.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Direction.h"
#include "kit/ModelData/ModelData_Point.h"

namespace ferrox {

// A right-handed placement in space (location, main direction, X direction),
// over gp_Ax2. The X direction is made normal to the main one. A non-finite
// location, a zero direction or an X direction parallel to the main one is
// refused with a Base_Exception.
class FERROX_EXPORT ModelData_Axis2Placement {
public:
  ModelData_Axis2Placement() = default;
  ModelData_Axis2Placement(const ModelData_Point& location, const ModelData_Direction& mainDirection,
                           const ModelData_Direction& xDirection);
  explicit ModelData_Axis2Placement(const gp_Ax2& axis) noexcept : myAxis(axis) {}

  ModelData_Point Location() const noexcept { return ModelData_Point(myAxis.Location()); }
  ModelData_Direction Axis() const noexcept { return ModelData_Direction(myAxis.Direction()); }
  ModelData_Direction XDirection() const noexcept { return ModelData_Direction(myAxis.XDirection()); }
  ModelData_Direction YDirection() const noexcept { return ModelData_Direction(myAxis.YDirection()); }
  const gp_Ax2& Ax2() const noexcept { return myAxis; }

private:
  gp_Ax2 myAxis;
};

}  // namespace ferrox
