#pragma once

#include "kit/ModelData/ModelData_Axis3Placement.h"
#include "kit/ModelData/ModelData_Surface.h"

namespace ferrox {

// A torus about the placement's axis, over Geom_ToroidalSurface. Radii that are not positive and
// finite are refused (a minor radius above the major one gives a self-intersecting torus, as
// OpenCASCADE allows).
class FERROX_EXPORT ModelData_ToroidalSurface : public ModelData_Surface {
public:
  ModelData_ToroidalSurface() = default;
  ModelData_ToroidalSurface(const ModelData_Axis3Placement& placement, double majorRadius, double minorRadius);
  explicit ModelData_ToroidalSurface(const ModelData_Surface& surface) noexcept;
};

}  // namespace ferrox
