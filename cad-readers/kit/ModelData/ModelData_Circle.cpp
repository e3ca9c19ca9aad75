/*
 * Builds a circle of space from a checked radius, or narrows a general curve to one, and reads its
 * radius and placement back.
 */
#include "kit/ModelData/ModelData_Circle.h"

#include <Geom_Circle.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_Circle::ModelData_Circle(const ModelData_Axis2Placement& placement, double radius) {
  ModelData_GeometryCheck::Positive(radius, "circle radius");
  myCurve = new Geom_Circle(placement.Ax2(), radius);
}

ModelData_Circle::ModelData_Circle(const ModelData_Curve& curve) noexcept {
  // A circular arc held as a trimmed curve has code 8 and gives an empty circle.
  if (curve.Type() == 1) myCurve = curve.Curve();
}

double ModelData_Circle::Radius() const {
  // Must come before the downcast, whose result is dereferenced at once.
  if (IsNull()) ModelData_GeometryCheck::Fail("empty circle");
  return Handle(Geom_Circle)::DownCast(myCurve)->Radius();
}

ModelData_Axis2Placement ModelData_Circle::Position() const {
  if (IsNull()) ModelData_GeometryCheck::Fail("empty circle");
  return ModelData_Axis2Placement(Handle(Geom_Circle)::DownCast(myCurve)->Position());
}

}  // namespace ferrox
