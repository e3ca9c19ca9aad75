#include "kit/ModelData/ModelData_OffsetCurve.h"

#include <Geom_OffsetCurve.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_OffsetCurve::ModelData_OffsetCurve(const ModelData_Curve& basis, double distance,
                                             const ModelData_Direction& direction) {
  if (basis.IsNull()) ModelData_GeometryCheck::Fail("offset curve of an empty curve");
  ModelData_GeometryCheck::Finite(distance, "offset distance");
  const gp_Dir normal = direction.Dir();
  myCurve = ModelData_GeometryCheck::Guard("offset curve", [&] {
    return Handle(Geom_Curve)(new Geom_OffsetCurve(basis.Curve(), distance, normal, true));
  });
}

ModelData_OffsetCurve::ModelData_OffsetCurve(const ModelData_Curve& curve) noexcept {
  if (curve.Type() == 7) myCurve = curve.Curve();
}

double ModelData_OffsetCurve::Offset() const {
  if (IsNull()) ModelData_GeometryCheck::Fail("empty offset curve");
  return Handle(Geom_OffsetCurve)::DownCast(myCurve)->Offset();
}

ModelData_Curve ModelData_OffsetCurve::BasisCurve() const {
  if (IsNull()) ModelData_GeometryCheck::Fail("empty offset curve");
  return ModelData_Curve(Handle(Geom_OffsetCurve)::DownCast(myCurve)->BasisCurve());
}

}  // namespace ferrox
