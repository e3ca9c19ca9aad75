#pragma once

#include "kit/ModelData/ModelData_Curve2d.h"
#include "kit/ModelData/ModelData_Direction2d.h"

namespace ferrox {

// A line of the plane (origin + t direction), over Geom2d_Line.
class FERROX_EXPORT ModelData_Line2d : public ModelData_Curve2d {
public:
  ModelData_Line2d() = default;
  ModelData_Line2d(const ModelData_Point2d& origin, const ModelData_Direction2d& direction);
  explicit ModelData_Line2d(const ModelData_Curve2d& curve) noexcept;
};

}  // namespace ferrox
