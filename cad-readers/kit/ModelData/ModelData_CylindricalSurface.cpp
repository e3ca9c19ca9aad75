/*
 * Makes a cylinder from a checked radius, or shares the one a general surface holds.
 */
#include "kit/ModelData/ModelData_CylindricalSurface.h"

#include <Geom_CylindricalSurface.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_CylindricalSurface::ModelData_CylindricalSurface(const ModelData_Axis3Placement& placement, double radius) {
  ModelData_GeometryCheck::Positive(radius, "cylinder radius");
  mySurface = new Geom_CylindricalSurface(placement.Ax3(), radius);
}

ModelData_CylindricalSurface::ModelData_CylindricalSurface(const ModelData_Surface& surface) noexcept {
  // Code 2 means cylinder for surfaces but ellipse for curves: the two numberings are separate.
  if (surface.Type() == 2) mySurface = surface.Surface();
}

}  // namespace ferrox
