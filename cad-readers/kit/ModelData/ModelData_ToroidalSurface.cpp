/*
 * Builds a torus from two checked radii, or shares the one another surface holds.
 */
#include "kit/ModelData/ModelData_ToroidalSurface.h"

#include <Geom_ToroidalSurface.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_ToroidalSurface::ModelData_ToroidalSurface(const ModelData_Axis3Placement& placement, double majorRadius, double minorRadius) {
  // The major radius is tested first, so it is the one named when both are bad.
  ModelData_GeometryCheck::Positive(majorRadius, "torus major radius");
  ModelData_GeometryCheck::Positive(minorRadius, "torus minor radius");
  mySurface = new Geom_ToroidalSurface(placement.Ax3(), majorRadius, minorRadius);
}

ModelData_ToroidalSurface::ModelData_ToroidalSurface(const ModelData_Surface& surface) noexcept {
  // Code 5 is the torus; otherwise the result is empty.
  if (surface.Type() == 5) mySurface = surface.Surface();
}

}  // namespace ferrox
