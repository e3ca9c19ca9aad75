/*
 * Turns a profile curve about an axis made of a point and a direction, or shares the revolution
 * another surface holds.
 */
#include "kit/ModelData/ModelData_SurfaceOfRevolution.h"

#include <Geom_SurfaceOfRevolution.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_SurfaceOfRevolution::ModelData_SurfaceOfRevolution(const ModelData_Curve& profile, const ModelData_Point& location, const ModelData_Direction& direction) {
  if (profile.IsNull()) ModelData_GeometryCheck::Fail("revolution of an empty curve");
  // gp_Ax1 takes coordinates as they are, so a NaN or infinite one has to be stopped before the
  // axis is built.
  ModelData_GeometryCheck::Finite(location.X(), "revolution axis location");
  ModelData_GeometryCheck::Finite(location.Y(), "revolution axis location");
  ModelData_GeometryCheck::Finite(location.Z(), "revolution axis location");
  const gp_Ax1 axis(location.Point(), direction.Dir());
  mySurface = new Geom_SurfaceOfRevolution(profile.Curve(), axis);
}

ModelData_SurfaceOfRevolution::ModelData_SurfaceOfRevolution(const ModelData_Surface& surface) noexcept {
  // Anything but code 7 gives an empty surface, without an error.
  if (surface.Type() == 7) mySurface = surface.Surface();
}

}  // namespace ferrox
