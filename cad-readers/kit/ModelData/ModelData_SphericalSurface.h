#pragma once

#include "kit/ModelData/ModelData_Axis3Placement.h"
#include "kit/ModelData/ModelData_Surface.h"

namespace ferrox {

// A sphere about the placement's origin, over Geom_SphericalSurface. A radius that is not
// positive and finite is refused.
class FERROX_EXPORT ModelData_SphericalSurface : public ModelData_Surface {
public:
  ModelData_SphericalSurface() = default;
  ModelData_SphericalSurface(const ModelData_Axis3Placement& placement, double radius);
  explicit ModelData_SphericalSurface(const ModelData_Surface& surface) noexcept;
};

}  // namespace ferrox
