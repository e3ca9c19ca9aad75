/*
 * Classifies curves of the plane and reverses them; evaluation and bounds come from the base
 * class. The codes match those of space curves, and the 2D circle and B-spline constructors rely
 * on 1 and 5.
 */
#include "kit/ModelData/ModelData_Curve2d.h"

#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Hyperbola.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_OffsetCurve.hxx>
#include <Geom2d_Parabola.hxx>
#include <Geom2d_TrimmedCurve.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

int ModelData_Curve2d::TypeOf(const Handle(Geom2d_Curve)& curve) noexcept {
  if (curve.IsNull()) return 0;
  if (curve->IsKind(STANDARD_TYPE(Geom2d_Circle))) return 1;
  if (curve->IsKind(STANDARD_TYPE(Geom2d_Ellipse))) return 2;
  if (curve->IsKind(STANDARD_TYPE(Geom2d_Hyperbola))) return 3;
  if (curve->IsKind(STANDARD_TYPE(Geom2d_Parabola))) return 4;
  if (curve->IsKind(STANDARD_TYPE(Geom2d_BSplineCurve))) return 5;
  if (curve->IsKind(STANDARD_TYPE(Geom2d_Line))) return 6;
  if (curve->IsKind(STANDARD_TYPE(Geom2d_OffsetCurve))) return 7;
  // Answers for the wrapper, so a trimmed line gives 8, not 6.
  if (curve->IsKind(STANDARD_TYPE(Geom2d_TrimmedCurve))) return 8;
  if (curve->IsKind(STANDARD_TYPE(Geom2d_BezierCurve))) return 9;
  return 0;
}

int ModelData_Curve2d::Type() const noexcept { return TypeOf(myCurve); }

ModelData_Curve2d ModelData_Curve2d::Reversed() const {
  if (IsNull()) ModelData_GeometryCheck::Fail("empty 2D curve");
  // OpenCASCADE's Reversed works on a copy, so other handles sharing myCurve see no change. With
  // bounds 2 and 5, parameter 3 here is 4 on the copy.
  return ModelData_Curve2d(ModelData_GeometryCheck::Guard("reversed 2D curve", [&] { return myCurve->Reversed(); }));
}

}  // namespace ferrox
