#pragma once

#include "kit/ModelData/ModelData_Curve.h"
#include "kit/ModelData/ModelData_Direction.h"
#include "kit/ModelData/ModelData_Surface.h"

namespace ferrox {

// The surface swept by a profile curve along a direction (U the curve's parameter, V the
// distance), over Geom_SurfaceOfLinearExtrusion. An empty profile or a zero direction is refused.
class FERROX_EXPORT ModelData_SurfaceOfLinearExtrusion : public ModelData_Surface {
public:
  ModelData_SurfaceOfLinearExtrusion() = default;
  ModelData_SurfaceOfLinearExtrusion(const ModelData_Curve& profile, const ModelData_Direction& direction);
  explicit ModelData_SurfaceOfLinearExtrusion(const ModelData_Surface& surface) noexcept;
};

}  // namespace ferrox
