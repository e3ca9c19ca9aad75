/*
 * Sweeps a profile curve along a direction, or shares the extrusion that another surface already
 * holds.
 */
#include "kit/ModelData/ModelData_SurfaceOfLinearExtrusion.h"

#include <Geom_SurfaceOfLinearExtrusion.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_SurfaceOfLinearExtrusion::ModelData_SurfaceOfLinearExtrusion(const ModelData_Curve& profile, const ModelData_Direction& direction) {
  // Tested before the constructor below, which works on the curve itself.
  if (profile.IsNull()) ModelData_GeometryCheck::Fail("extrusion of an empty curve");
  mySurface = new Geom_SurfaceOfLinearExtrusion(profile.Curve(), direction.Dir());
}

ModelData_SurfaceOfLinearExtrusion::ModelData_SurfaceOfLinearExtrusion(const ModelData_Surface& surface) noexcept {
  // Other kinds than 6 leave this surface empty.
  if (surface.Type() == 6) mySurface = surface.Surface();
}

}  // namespace ferrox
