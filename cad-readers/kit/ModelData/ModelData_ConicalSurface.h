#pragma once

#include "kit/ModelData/ModelData_Axis3Placement.h"
#include "kit/ModelData/ModelData_Surface.h"

namespace ferrox {

// A cone about the placement's axis with its radius at the placement's origin and its semi-angle,
// over Geom_ConicalSurface. A negative or non-finite radius, and a semi-angle not strictly
// between 0 and pi/2 in size, are refused.
class FERROX_EXPORT ModelData_ConicalSurface : public ModelData_Surface {
public:
  ModelData_ConicalSurface() = default;
  ModelData_ConicalSurface(const ModelData_Axis3Placement& placement, double semiAngle, double radius);
  explicit ModelData_ConicalSurface(const ModelData_Surface& surface) noexcept;
};

}  // namespace ferrox
