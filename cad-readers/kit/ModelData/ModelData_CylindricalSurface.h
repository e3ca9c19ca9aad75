#pragma once

#include "kit/ModelData/ModelData_Axis3Placement.h"
#include "kit/ModelData/ModelData_Surface.h"

namespace ferrox {

// A cylinder about the placement's axis, U the angle from its X direction, V the height, over
// Geom_CylindricalSurface. A radius that is not positive and finite is refused.
class FERROX_EXPORT ModelData_CylindricalSurface : public ModelData_Surface {
public:
  ModelData_CylindricalSurface() = default;
  ModelData_CylindricalSurface(const ModelData_Axis3Placement& placement, double radius);
  explicit ModelData_CylindricalSurface(const ModelData_Surface& surface) noexcept;
};

}  // namespace ferrox
