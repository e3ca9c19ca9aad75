/*
 * Builds a sphere once its radius has passed the check, or shares the one another surface holds.
 */
#include "kit/ModelData/ModelData_SphericalSurface.h"

#include <Geom_SphericalSurface.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_SphericalSurface::ModelData_SphericalSurface(const ModelData_Axis3Placement& placement, double radius) {
  ModelData_GeometryCheck::Positive(radius, "sphere radius");
  mySurface = new Geom_SphericalSurface(placement.Ax3(), radius);
}

ModelData_SphericalSurface::ModelData_SphericalSurface(const ModelData_Surface& surface) noexcept {
  // Code 4 is the sphere; for other codes mySurface stays null.
  if (surface.Type() == 4) mySurface = surface.Surface();
}

}  // namespace ferrox
