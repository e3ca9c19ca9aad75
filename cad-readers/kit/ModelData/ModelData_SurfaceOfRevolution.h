#pragma once

#include "kit/ModelData/ModelData_Curve.h"
#include "kit/ModelData/ModelData_Direction.h"
#include "kit/ModelData/ModelData_Surface.h"

namespace ferrox {

// The surface swept by a profile curve turning about an axis (U the angle, V the curve's
// parameter), over Geom_SurfaceOfRevolution. An empty profile or a zero direction is refused.
class FERROX_EXPORT ModelData_SurfaceOfRevolution : public ModelData_Surface {
public:
  ModelData_SurfaceOfRevolution() = default;
  ModelData_SurfaceOfRevolution(const ModelData_Curve& profile, const ModelData_Point& location, const ModelData_Direction& direction);
  explicit ModelData_SurfaceOfRevolution(const ModelData_Surface& surface) noexcept;
};

}  // namespace ferrox
