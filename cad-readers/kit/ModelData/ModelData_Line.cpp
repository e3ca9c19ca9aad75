#include "kit/ModelData/ModelData_Line.h"

#include <Geom_Line.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_Line::ModelData_Line(const ModelData_Point& origin, const ModelData_Direction& direction) {
  ModelData_GeometryCheck::Finite(origin.X(), "line origin");
  ModelData_GeometryCheck::Finite(origin.Y(), "line origin");
  ModelData_GeometryCheck::Finite(origin.Z(), "line origin");
  myCurve = new Geom_Line(origin.Point(), direction.Dir());
}

ModelData_Line::ModelData_Line(const ModelData_Curve& curve) noexcept {
  if (curve.Type() == 6) myCurve = curve.Curve();
}

ModelData_Point ModelData_Line::Origin() const {
  if (IsNull()) ModelData_GeometryCheck::Fail("empty line");
  return ModelData_Point(Handle(Geom_Line)::DownCast(myCurve)->Position().Location());
}

ModelData_Direction ModelData_Line::Direction() const {
  if (IsNull()) ModelData_GeometryCheck::Fail("empty line");
  return ModelData_Direction(Handle(Geom_Line)::DownCast(myCurve)->Position().Direction());
}

}  // namespace ferrox
