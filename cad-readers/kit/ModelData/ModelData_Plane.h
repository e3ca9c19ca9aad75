#pragma once

#include "kit/ModelData/ModelData_Axis3Placement.h"
#include "kit/ModelData/ModelData_Surface.h"

namespace ferrox {

// A plane: the placement's XY plane, U along its X direction and V along its Y direction, over Geom_Plane.
class FERROX_EXPORT ModelData_Plane : public ModelData_Surface {
public:
  ModelData_Plane() = default;
  ModelData_Plane(const ModelData_Axis3Placement& placement);
  explicit ModelData_Plane(const ModelData_Surface& surface) noexcept;
};

}  // namespace ferrox
