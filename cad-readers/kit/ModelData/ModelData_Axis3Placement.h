#pragma once

#include <gp_Ax3.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Axis2Placement.h"

namespace ferrox {

// A placement in space that may be left-handed (location, main direction, X
// and Y directions), over gp_Ax3. Refuses what ModelData_Axis2Placement
// refuses.
class FERROX_EXPORT ModelData_Axis3Placement {
public:
  ModelData_Axis3Placement() = default;
  // Right-handed.
  ModelData_Axis3Placement(const ModelData_Point& location, const ModelData_Direction& mainDirection,
                           const ModelData_Direction& xDirection);
  // Left-handed when the Y direction points against main x X.
  ModelData_Axis3Placement(const ModelData_Point& location, const ModelData_Direction& mainDirection,
                           const ModelData_Direction& xDirection, const ModelData_Direction& yDirection);
  ModelData_Axis3Placement(const ModelData_Axis2Placement& placement) noexcept : myAxis(placement.Ax2()) {}
  explicit ModelData_Axis3Placement(const gp_Ax3& axis) noexcept : myAxis(axis) {}

  ModelData_Point Location() const noexcept { return ModelData_Point(myAxis.Location()); }
  ModelData_Direction Axis() const noexcept { return ModelData_Direction(myAxis.Direction()); }
  ModelData_Direction XDirection() const noexcept { return ModelData_Direction(myAxis.XDirection()); }
  ModelData_Direction YDirection() const noexcept { return ModelData_Direction(myAxis.YDirection()); }
  bool IsDirect() const noexcept { return myAxis.Direct(); }
  const gp_Ax3& Ax3() const noexcept { return myAxis; }

private:
  gp_Ax3 myAxis;
};

}  // namespace ferrox
