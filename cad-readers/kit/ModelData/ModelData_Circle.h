#pragma once

#include "kit/ModelData/ModelData_Axis2Placement.h"
#include "kit/ModelData/ModelData_Curve.h"

namespace ferrox {

// A circle of space in the placement's XY plane, parameter 0 on its X
// direction, over Geom_Circle. A radius that is not positive and finite is
// refused with a Base_Exception.
class FERROX_EXPORT ModelData_Circle : public ModelData_Curve {
public:
  ModelData_Circle() = default;
  ModelData_Circle(const ModelData_Axis2Placement& placement, double radius);
  explicit ModelData_Circle(const ModelData_Curve& curve) noexcept;

  double Radius() const;
  ModelData_Axis2Placement Position() const;
};

}  // namespace ferrox
