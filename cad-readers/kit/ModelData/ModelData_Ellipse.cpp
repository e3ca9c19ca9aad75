#include "kit/ModelData/ModelData_Ellipse.h"

#include <Geom_Ellipse.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_Ellipse::ModelData_Ellipse(const ModelData_Axis2Placement& placement, double majorRadius,
                                     double minorRadius) {
  ModelData_GeometryCheck::Positive(majorRadius, "ellipse major radius");
  ModelData_GeometryCheck::Positive(minorRadius, "ellipse minor radius");
  if (majorRadius < minorRadius) {
    ModelData_GeometryCheck::Fail("ellipse with a major radius below its minor radius");
  }
  myCurve = new Geom_Ellipse(placement.Ax2(), majorRadius, minorRadius);
}

ModelData_Ellipse::ModelData_Ellipse(const ModelData_Curve& curve) noexcept {
  if (curve.Type() == 2) myCurve = curve.Curve();
}

double ModelData_Ellipse::MajorRadius() const {
  if (IsNull()) ModelData_GeometryCheck::Fail("empty ellipse");
  return Handle(Geom_Ellipse)::DownCast(myCurve)->MajorRadius();
}

double ModelData_Ellipse::MinorRadius() const {
  if (IsNull()) ModelData_GeometryCheck::Fail("empty ellipse");
  return Handle(Geom_Ellipse)::DownCast(myCurve)->MinorRadius();
}

}  // namespace ferrox
