#pragma once

#include "kit/ModelData/ModelData_Axis2Placement2d.h"
#include "kit/ModelData/ModelData_Curve2d.h"

namespace ferrox {

// An ellipse of the plane, its major axis along the placement's X direction,
// over Geom2d_Ellipse. Radii that are not positive and finite, or a major
// radius below the minor one, are refused with a Base_Exception.
class FERROX_EXPORT ModelData_Ellipse2d : public ModelData_Curve2d {
public:
  ModelData_Ellipse2d() = default;
  ModelData_Ellipse2d(const ModelData_Axis2Placement2d& placement, double majorRadius, double minorRadius);
  explicit ModelData_Ellipse2d(const ModelData_Curve2d& curve) noexcept;
};

}  // namespace ferrox
