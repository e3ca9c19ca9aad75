#include "kit/ModelData/ModelData_Line2d.h"

#include <Geom2d_Line.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_Line2d::ModelData_Line2d(const ModelData_Point2d& origin, const ModelData_Direction2d& direction) {
  ModelData_GeometryCheck::Finite(origin.X(), "2D line origin");
  ModelData_GeometryCheck::Finite(origin.Y(), "2D line origin");
  myCurve = new Geom2d_Line(origin.Point(), direction.Dir());
}

ModelData_Line2d::ModelData_Line2d(const ModelData_Curve2d& curve) noexcept {
  if (curve.Type() == 6) myCurve = curve.Curve();
}

}  // namespace ferrox
