/*
 * Makes a cone after checking its values, or takes one out of a general surface.
 */
#include "kit/ModelData/ModelData_ConicalSurface.h"

#include <Geom_ConicalSurface.hxx>

#include <cmath>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_ConicalSurface::ModelData_ConicalSurface(const ModelData_Axis3Placement& placement, double semiAngle, double radius) {
  ModelData_GeometryCheck::Finite(semiAngle, "cone semi-angle");
  ModelData_GeometryCheck::Finite(radius, "cone radius");
  // Zero passes: the apex then lies at the placement's origin.
  if (radius < 0.0) ModelData_GeometryCheck::Fail("cone with a negative radius");
  // The sign is free, so 0.5 and -0.5 both pass, while 0 (a cylinder) and pi/2 (a plane) are
  // refused with a margin of 1e-12.
  if (!(std::abs(semiAngle) > 1e-12 && std::abs(semiAngle) < M_PI / 2 - 1e-12)) {
    ModelData_GeometryCheck::Fail("cone semi-angle outside (-pi/2, 0) and (0, pi/2)");
  }
  mySurface = ModelData_GeometryCheck::Guard("cone", [&] {
    return Handle(Geom_Surface)(new Geom_ConicalSurface(placement.Ax3(), semiAngle, radius));
  });
}

ModelData_ConicalSurface::ModelData_ConicalSurface(const ModelData_Surface& surface) noexcept {
  if (surface.Type() == 3) mySurface = surface.Surface();
}

}  // namespace ferrox
