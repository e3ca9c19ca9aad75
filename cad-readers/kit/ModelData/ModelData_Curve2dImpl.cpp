/*
 * Evaluates a curve of the plane and gives its parameter bounds, with an empty handle refused
 * before it is dereferenced.
 */
#include "kit/ModelData/ModelData_Curve2dImpl.h"

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

namespace {
const Handle(Geom2d_Curve)& CheckedCurve2d(const Handle(Geom2d_Curve)& curve) {
  if (curve.IsNull()) ModelData_GeometryCheck::Fail("empty 2D curve");
  return curve;
}
}  // namespace

ModelData_Point2d ModelData_Curve2dImpl::Value(double parameter) const {
  const Handle(Geom2d_Curve)& curve = CheckedCurve2d(myCurve);
  // The null check is done already, so the guarded call covers just OpenCASCADE's own evaluation.
  return ModelData_Point2d(ModelData_GeometryCheck::Guard("2D curve value", [&] { return curve->Value(parameter); }));
}

double ModelData_Curve2dImpl::UMin() const { return CheckedCurve2d(myCurve)->FirstParameter(); }
double ModelData_Curve2dImpl::UMax() const { return CheckedCurve2d(myCurve)->LastParameter(); }

}  // namespace ferrox
