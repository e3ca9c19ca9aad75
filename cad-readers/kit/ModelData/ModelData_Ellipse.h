#pragma once

#include "kit/ModelData/ModelData_Axis2Placement.h"
#include "kit/ModelData/ModelData_Curve.h"

namespace ferrox {

// An ellipse of space in the placement's XY plane, its major axis along the
// X direction, over Geom_Ellipse. Radii that are not positive and finite, or
// a major radius below the minor one, are refused with a Base_Exception.
class FERROX_EXPORT ModelData_Ellipse : public ModelData_Curve {
public:
  ModelData_Ellipse() = default;
  ModelData_Ellipse(const ModelData_Axis2Placement& placement, double majorRadius, double minorRadius);
  explicit ModelData_Ellipse(const ModelData_Curve& curve) noexcept;

  double MajorRadius() const;
  double MinorRadius() const;
};

}  // namespace ferrox
