/*
 * Classifies and evaluates the OpenCASCADE curve behind a handle. The derived classes' narrowing
 * constructors compare Type() with literal codes, so the numbers here must stay in step with them.
 */
#include "kit/ModelData/ModelData_Curve.h"

#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_TrimmedCurve.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

int ModelData_Curve::TypeOf(const Handle(Geom_Curve)& curve) noexcept {
  // Tested first because IsKind needs an object; null and unlisted kinds share code 0.
  if (curve.IsNull()) return 0;
  if (curve->IsKind(STANDARD_TYPE(Geom_Circle))) return 1;
  if (curve->IsKind(STANDARD_TYPE(Geom_Ellipse))) return 2;
  if (curve->IsKind(STANDARD_TYPE(Geom_Hyperbola))) return 3;
  if (curve->IsKind(STANDARD_TYPE(Geom_Parabola))) return 4;
  if (curve->IsKind(STANDARD_TYPE(Geom_BSplineCurve))) return 5;
  if (curve->IsKind(STANDARD_TYPE(Geom_Line))) return 6;
  if (curve->IsKind(STANDARD_TYPE(Geom_OffsetCurve))) return 7;
  // The basis curve is not looked at: a trimmed circle answers 8, not 1.
  if (curve->IsKind(STANDARD_TYPE(Geom_TrimmedCurve))) return 8;
  if (curve->IsKind(STANDARD_TYPE(Geom_BezierCurve))) return 9;
  return 0;
}

int ModelData_Curve::Type() const noexcept { return TypeOf(myCurve); }

namespace {
// Hands back the reference it was given, so callers can chain a call on it without copying the
// handle.
const Handle(Geom_Curve)& CheckedCurve(const Handle(Geom_Curve)& curve) {
  if (curve.IsNull()) ModelData_GeometryCheck::Fail("empty curve");
  return curve;
}
}  // namespace

ModelData_Point ModelData_Curve::Value(double parameter) const {
  const Handle(Geom_Curve)& curve = CheckedCurve(myCurve);
  return ModelData_Point(ModelData_GeometryCheck::Guard("curve value", [&] { return curve->Value(parameter); }));
}

// An untrimmed line is unbounded, and OpenCASCADE reports its ends as about -2e100 and 2e100.
double ModelData_Curve::UMin() const { return CheckedCurve(myCurve)->FirstParameter(); }
double ModelData_Curve::UMax() const { return CheckedCurve(myCurve)->LastParameter(); }

}  // namespace ferrox
