/*
 * Creates planes over Geom_Plane, or narrows a general surface to a plane, leaving the result
 * empty when its type does not match.
 */
#include "kit/ModelData/ModelData_Plane.h"

#include <Geom_Plane.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_Plane::ModelData_Plane(const ModelData_Axis3Placement& placement) {
  mySurface = new Geom_Plane(placement.Ax3());
}

ModelData_Plane::ModelData_Plane(const ModelData_Surface& surface) noexcept {
  if (surface.Type() == 1) mySurface = surface.Surface();
}

}  // namespace ferrox
