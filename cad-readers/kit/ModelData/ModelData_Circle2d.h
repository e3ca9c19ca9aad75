#pragma once

#include "kit/ModelData/ModelData_Axis2Placement2d.h"
#include "kit/ModelData/ModelData_Curve2d.h"

namespace ferrox {

// A circle of the plane, parameter 0 on the placement's X direction, over
// Geom2d_Circle. A radius that is not positive and finite is refused.
class FERROX_EXPORT ModelData_Circle2d : public ModelData_Curve2d {
public:
  ModelData_Circle2d() = default;
  ModelData_Circle2d(const ModelData_Axis2Placement2d& placement, double radius);
  explicit ModelData_Circle2d(const ModelData_Curve2d& curve) noexcept;
};

}  // namespace ferrox
