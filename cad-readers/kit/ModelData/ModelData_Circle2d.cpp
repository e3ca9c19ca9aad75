/*
 * Makes a circle of the plane from a checked radius, or shares the one a general 2D curve holds.
 */
#include "kit/ModelData/ModelData_Circle2d.h"

#include <Geom2d_Circle.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_Circle2d::ModelData_Circle2d(const ModelData_Axis2Placement2d& placement, double radius) {
  ModelData_GeometryCheck::Positive(radius, "2D circle radius");
  myCurve = new Geom2d_Circle(placement.Ax22d(), radius);
}

ModelData_Circle2d::ModelData_Circle2d(const ModelData_Curve2d& curve) noexcept {
  // Code 1 is TypeOf's circle; otherwise the handle stays null.
  if (curve.Type() == 1) myCurve = curve.Curve();
}

}  // namespace ferrox
