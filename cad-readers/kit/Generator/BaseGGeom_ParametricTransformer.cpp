/*
 * Maps points and parameter-space curves through a 2 x 2 matrix with a translation, followed by
 * separate scales on U and V. TransformPCurve folds all of it into one ParameterMap, refuses empty
 * curves and non-finite or singular maps, and hands the rest to MapCurve. MapCurve keeps the kind
 * of curve where the map allows it, goes through a B-spline where it does not, and calls itself
 * for the basis of a trimmed curve. Which route is taken decides whether the parameter along the
 * curve survives.
 */
#include "kit/Generator/BaseGGeom_ParametricTransformer.h"

#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <gp_Ax22d.hxx>

#include <cmath>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox::internal {

namespace {

// The whole map as one affine map of the plane: matrix (rows) and translation.
struct ParameterMap {
  // The columns (A11, A21) and (A12, A22) are the images of the unit U and V steps.
  // TransformPCurve fills the fields by position, so their order must stay.
  double A11, A12, A21, A22, B1, B2;

  gp_Pnt2d Point(const gp_Pnt2d& p) const noexcept {
    return gp_Pnt2d(A11 * p.X() + A12 * p.Y() + B1, A21 * p.X() + A22 * p.Y() + B2);
  }
  // Directions take the matrix alone; the translation would tilt them.
  gp_XY Vector(const gp_XY& v) const noexcept { return gp_XY(A11 * v.X() + A12 * v.Y(), A21 * v.X() + A22 * v.Y()); }
  double Determinant() const noexcept { return A11 * A22 - A12 * A21; }
  // Columns orthogonal and of one length: a rotation, possibly mirrored, and
  // a uniform scale.
  bool IsSimilarity() const noexcept {
    // Squared column lengths, with the tolerance relative to the larger, so the overall scale does
    // not matter: columns (2, 0) and (0, 2) give 4 and 4 and pass, (2, 0) and (0, 1) give 4 and 1
    // and fail. The test first > 0 keeps out the zero matrix, which would pass the other two.
    const double first = A11 * A11 + A21 * A21, second = A12 * A12 + A22 * A22;
    const double tolerance = 1e-12 * std::max(first, second);
    return first > 0.0 && std::abs(first - second) <= tolerance && std::abs(A11 * A12 + A21 * A22) <= tolerance;
  }
};

// The affine image of a B-spline, rational or not, is the B-spline of the mapped poles, because
// its weighted basis functions sum to one. Knots and degree stay, so the parameter does too.
Handle(Geom2d_Curve) MapBSpline(const Handle(Geom2d_BSplineCurve)& curve, const ParameterMap& map) {
  // Curves are shared by handle, so the poles are changed on a copy.
  Handle(Geom2d_BSplineCurve) copy = Handle(Geom2d_BSplineCurve)::DownCast(curve->Copy());
  for (int i = 1; i <= copy->NbPoles(); ++i) {
    copy->SetPole(i, map.Point(copy->Pole(i)));  // keeps the pole's weight
  }
  return copy;
}

Handle(Geom2d_Curve) MapAsBSpline(const Handle(Geom2d_Curve)& curve, const ParameterMap& map) {
  if (Precision::IsInfinite(curve->FirstParameter()) || Precision::IsInfinite(curve->LastParameter())) {
    ModelData_GeometryCheck::Fail("an unbounded 2D curve cannot be mapped by a parameter map of this kind");
  }
  const Handle(Geom2d_BSplineCurve) converted = ModelData_GeometryCheck::Guard(
      "2D curve conversion to a B-spline", [&] { return Geom2dConvert::CurveToBSplineCurve(curve); });
  return MapBSpline(converted, map);
}

// Needs a circle or an ellipse and a similarity; under another map the images of the axes would no
// longer be perpendicular or of one length.
Handle(Geom2d_Curve) MapConic(const Handle(Geom2d_Curve)& curve, const ParameterMap& map) {
  const Handle(Geom2d_Conic) conic = Handle(Geom2d_Conic)::DownCast(curve);
  const gp_Ax22d& position = conic->Position();
  const gp_XY x = map.Vector(position.XDirection().XY()), y = map.Vector(position.YDirection().XY());
  // The axis is a unit vector, so the length of its image is the uniform scale: with both scales 2
  // and a unit matrix, k is 2 and a radius of 3 becomes 6.
  const double k = x.Modulus();
  // Both mapped axes go in, so a mirroring map gives a left-handed placement and the angle still
  // runs to the images of the same points.
  const gp_Ax22d mapped(map.Point(position.Location()), gp_Dir2d(x), gp_Dir2d(y));
  if (const Handle(Geom2d_Circle) circle = Handle(Geom2d_Circle)::DownCast(curve)) {
    return new Geom2d_Circle(mapped, k * circle->Radius());
  }
  const Handle(Geom2d_Ellipse) ellipse = Handle(Geom2d_Ellipse)::DownCast(curve);
  return new Geom2d_Ellipse(mapped, k * ellipse->MajorRadius(), k * ellipse->MinorRadius());
}

bool IsCircleOrEllipse(const Handle(Geom2d_Curve)& curve) {
  return curve->IsKind(STANDARD_TYPE(Geom2d_Circle)) || curve->IsKind(STANDARD_TYPE(Geom2d_Ellipse));
}

Handle(Geom2d_Curve) MapCurve(const Handle(Geom2d_Curve)& curve, const ParameterMap& map) {
  if (const Handle(Geom2d_Line) line = Handle(Geom2d_Line)::DownCast(curve)) {
    const gp_Pnt2d origin = line->Location();
    // The two points lie one unit apart, and their images as far apart as the map stretches along
    // the line. The new direction is normalised again, so with a stretch of 2 the image of the
    // point at 3 lies at 6.
    const gp_Pnt2d first = map.Point(origin), second = map.Point(origin.Translated(gp_Vec2d(line->Direction())));
    // A map with an inverse can still shrink this one direction to nothing, and gp_Dir2d throws on
    // a zero vector.
    if (first.Distance(second) <= gp::Resolution()) {
      ModelData_GeometryCheck::Fail("the parameter map collapses a 2D line");
    }
    return new Geom2d_Line(first, gp_Dir2d(gp_Vec2d(first, second)));
  }
  if (const Handle(Geom2d_BSplineCurve) bspline = Handle(Geom2d_BSplineCurve)::DownCast(curve)) {
    return MapBSpline(bspline, map);
  }
  if (const Handle(Geom2d_TrimmedCurve) trimmed = Handle(Geom2d_TrimmedCurve)::DownCast(curve)) {
    const Handle(Geom2d_Curve) basis = trimmed->BasisCurve();
    const double first = trimmed->FirstParameter(), last = trimmed->LastParameter();
    // Mapping the basis line instead would rescale its parameter, and first and last would no
    // longer mark the ends.
    if (const Handle(Geom2d_Line) line = Handle(Geom2d_Line)::DownCast(basis)) {
      // A degree-1 B-spline through the images of the two ends keeps the
      // parameter: its point at t is the image of the line's point at t.
      TColgp_Array1OfPnt2d poles(1, 2);
      poles.SetValue(1, map.Point(line->Value(first)));
      poles.SetValue(2, map.Point(line->Value(last)));
      TColStd_Array1OfReal knots(1, 2);
      knots.SetValue(1, first);
      knots.SetValue(2, last);
      TColStd_Array1OfInteger multiplicities(1, 2);
      // Multiplicity 2, the degree plus one, makes the curve start and end on its poles.
      multiplicities.Init(2);
      return new Geom2d_BSplineCurve(poles, knots, multiplicities, 1);
    }
    // The old trim range is valid only because these mappings keep the parameter of the basis.
    if (basis->IsKind(STANDARD_TYPE(Geom2d_BSplineCurve)) || (IsCircleOrEllipse(basis) && map.IsSimilarity())) {
      return new Geom2d_TrimmedCurve(MapCurve(basis, map), first, last);
    }
    // The trimmed curve is converted, not its basis, so a bounded piece of an unbounded curve
    // still works.
    return MapAsBSpline(curve, map);
  }
  if (IsCircleOrEllipse(curve) && map.IsSimilarity()) {
    return MapConic(curve, map);
  }
  return MapAsBSpline(curve, map);
}

}  // namespace

bool BaseGGeom_ParametricTransformer::IsIdentity() const noexcept {
  // The comparisons are exact: a scale that is off by one rounding step takes the full mapping.
  const ModelData_Transformation2d& t = myTransformation;
  return myUScale == 1.0 && myVScale == 1.0 && t.A11() == 1.0 && t.A12() == 0.0 && t.A21() == 0.0 &&
         t.A22() == 1.0 && t.TranslationPart().X() == 0.0 && t.TranslationPart().Y() == 0.0;
}

bool BaseGGeom_ParametricTransformer::IsReversing() const noexcept {
  const ModelData_Transformation2d& t = myTransformation;
  // The scales multiply the rows, and so the determinant: one negative scale with a unit matrix
  // reverses, two cancel out.
  return myUScale * myVScale * (t.A11() * t.A22() - t.A12() * t.A21()) < 0.0;
}

gp_Pnt2d BaseGGeom_ParametricTransformer::Transform(double u, double v) const noexcept {
  // The scales come after the translation and act on it too: with a unit matrix, U scale 2 and
  // translation 3, u = 1 gives 2 * (1 + 3) = 8.
  const gp_XY xy = myTransformation.Transformed(gp_XY(u, v));
  return gp_Pnt2d(myUScale * xy.X(), myVScale * xy.Y());
}

ModelData_Curve2d BaseGGeom_ParametricTransformer::TransformPCurve(const ModelData_Curve2d& curve) const {
  if (curve.IsNull()) ModelData_GeometryCheck::Fail("parameter map of an empty 2D curve");
  if (IsIdentity()) return curve;
  const ModelData_Transformation2d& t = myTransformation;
  // Row one and its translation take the U scale, row two the V scale, so that curves and
  // Transform agree.
  const ParameterMap map{myUScale * t.A11(), myUScale * t.A12(), myVScale * t.A21(),
                         myVScale * t.A22(), myUScale * t.TranslationPart().X(), myVScale * t.TranslationPart().Y()};
  // The products are checked because finite factors can overflow. A NaN would also slip through
  // the comparison with zero below.
  for (const double value : {map.A11, map.A12, map.A21, map.A22, map.B1, map.B2}) {
    ModelData_GeometryCheck::Finite(value, "parameter map coefficient");
  }
  // A zero U scale, for example, would flatten the plane onto a line.
  if (map.Determinant() == 0.0) {
    ModelData_GeometryCheck::Fail("parameter map without an inverse");
  }
  return ModelData_Curve2d(
      ModelData_GeometryCheck::Guard("parameter map of a 2D curve", [&] { return MapCurve(curve.Curve(), map); }));
}

}  // namespace ferrox::internal
