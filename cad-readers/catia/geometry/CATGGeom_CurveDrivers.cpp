// The drivers of curves of space and of curves in a surface's parameter
// plane. Every number a driver uses is checked before OpenCASCADE sees it:
// a curve that is not finite, has no length or no radius fails with
// "Failed to convert curve" on itself and builds nothing.
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>

#include <cmath>
#include <limits>

#include "geometry/CATGGeom_Helper.h"
#include "geometry/CATG_Driver.h"
#include "kit/Generator/BaseGGeom_MDCurve.h"
#include "kit/Generator/BaseGGeom_MDPCurve.h"
#include "kit/ModelData/ModelData_Factory.h"

namespace ferrox::internal {
namespace {

constexpr const char* CurveFailure = "Failed to convert curve";

// The static type of the new curve picks the overload, and with it the wrapper.
// CATGGeom_3dCurveDriver later tells a curve of space from a p-curve by downcasting to these two
// wrappers.
void Store(Handle(Standard_Transient)& result, const Handle(Geom_Curve)& curve)
{
    result = new BaseGGeom_MDCurve(ModelData_Factory::Create(curve), 0);
}

void Store(Handle(Standard_Transient)& result, const Handle(Geom2d_Curve)& curve)
{
    result = new BaseGGeom_MDPCurve(ModelData_Factory::Create(curve));
}

} // namespace

template <>
void CATG_Driver<CATSchema_Line>::Paste(const CATSchema_Line& line, Handle(Standard_Transient)& result,
                                        Base_GDriverContext& context)
{
    const gp_XYZ origin = CATGGeom_Helper::ConvertMathPoint(line.origin);
    const gp_XYZ direction(line.direction.x, line.direction.y, line.direction.z);
    // The length is divided by below, so a zero vector must be refused here. The bound is the
    // smallest normal double, so even a very short direction is still accepted.
    if (!CATGGeom_Helper::Finite({origin.X(), origin.Y(), origin.Z(), direction.X(), direction.Y(), direction.Z()}) ||
        direction.Modulus() <= std::numeric_limits<double>::min()) {
        CATG_Report(context, &line, CurveFailure);
        return;
    }
    // The length of the file's vector is dropped: (0, 0, 2) becomes (0, 0, 1), and one unit of the
    // Geom_Line's parameter is one unit of length.
    Store(result, new Geom_Line(gp_Pnt(origin), gp_Dir(direction / direction.Modulus())));
}

template <>
void CATG_Driver<CATSchema_Circle>::Paste(const CATSchema_Circle& circle, Handle(Standard_Transient)& result,
                                          Base_GDriverContext& context)
{
    const auto placement = CATGGeom_Helper::ConvertMathPlaneAsAxis(circle.position);
    // The finite test is not covered by the sign test: a NaN radius compares false with 0 and
    // would pass "radius <= 0.0".
    if (!placement || !std::isfinite(circle.radius) || circle.radius <= 0.0) {
        CATG_Report(context, &circle, CurveFailure);
        return;
    }
    Store(result, new Geom_Circle(*placement, circle.radius));
}

// OpenCASCADE refuses a first radius below the second; the generator turns
// that refusal into its message on the ellipse.
template <>
void CATG_Driver<CATSchema_Ellipse>::Paste(const CATSchema_Ellipse& ellipse, Handle(Standard_Transient)& result,
                                           Base_GDriverContext& context)
{
    const auto placement = CATGGeom_Helper::ConvertMathPlaneAsAxis(ellipse.position);
    // Only finite and positive radii are asked for here, not their order: radii 2 and 5 pass this
    // test and are refused by the Geom_Ellipse constructor.
    if (!placement || !CATGGeom_Helper::Finite({ellipse.firstRadius, ellipse.secondRadius}) ||
        ellipse.firstRadius <= 0.0 || ellipse.secondRadius <= 0.0) {
        CATG_Report(context, &ellipse, CurveFailure);
        return;
    }
    Store(result, new Geom_Ellipse(*placement, ellipse.firstRadius, ellipse.secondRadius));
}

// A unit direction gives a line; any other a degree-1 B-spline over the
// start and end parameters, so that the point at t stays origin + t v.
template <>
void CATG_Driver<CATSchema_PLine>::Paste(const CATSchema_PLine& line, Handle(Standard_Transient)& result,
                                         Base_GDriverContext& context)
{
    const gp_XY origin(line.origin.u, line.origin.v);
    const gp_XY direction(line.direction.u, line.direction.v);
    const double length = direction.Modulus();
    if (!CATGGeom_Helper::Finite({origin.X(), origin.Y(), direction.X(), direction.Y()}) ||
        length <= std::numeric_limits<double>::min()) {
        CATG_Report(context, &line, CurveFailure);
        return;
    }
    // A Geom2d_Line runs at unit speed, so it can stand for origin + t v only when v has length 1.
    // The start and end parameters play no part in this branch and are not checked for it.
    if (std::abs(length - 1.0) < 1e-7) {
        Store(result, new Geom2d_Line(gp_Pnt2d(origin), gp_Dir2d(direction / length)));
        return;
    }
    // The two parameters become the knots, which must strictly increase, so an empty or backward
    // range is refused too.
    if (!CATGGeom_Helper::Finite({line.startParam, line.endParam}) || !(line.startParam < line.endParam)) {
        CATG_Report(context, &line, CurveFailure);
        return;
    }
    // With origin (0, 0), direction (2, 0) and parameters 1 to 3, the poles are (2, 0) and (6, 0)
    // on knots 1 and 3. At t = 2 the spline gives (4, 0), which is origin + 2 v.
    TColgp_Array1OfPnt2d poles(1, 2);
    poles(1) = gp_Pnt2d(origin + line.startParam * direction);
    poles(2) = gp_Pnt2d(origin + line.endParam * direction);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = line.startParam;
    knots(2) = line.endParam;
    TColStd_Array1OfInteger multiplicities(1, 2);
    // A multiplicity of degree + 1 at both ends clamps the spline to its poles, and the sum fits
    // the pole count: 2 + 2 - 1 - 1 = 2.
    multiplicities.Init(2);
    Store(result, new Geom2d_BSplineCurve(poles, knots, multiplicities, 1));
}

template <>
void CATG_Driver<CATSchema_PCircle>::Paste(const CATSchema_PCircle& circle, Handle(Standard_Transient)& result,
                                           Base_GDriverContext& context)
{
    // The centre is a point in the parameters of the linked surface, so it is converted with that
    // surface. The radius is used as stored. The finite test comes after the conversion and so
    // covers its result as well.
    const gp_Pnt2d centre =
        CATGGeom_Helper::ConvertSurParam(circle.centre, CATG_FirstLinked<CATSchema_Surface>(circle));
    if (!CATGGeom_Helper::Finite({centre.X(), centre.Y(), circle.radius}) || circle.radius <= 0.0) {
        CATG_Report(context, &circle, CurveFailure);
        return;
    }
    // The axis (1, 0) puts parameter 0 at centre + (radius, 0), and the circle runs
    // counter-clockwise from there.
    Store(result, new Geom2d_Circle(gp_Ax2d(centre, gp_Dir2d(1.0, 0.0)), circle.radius));
}

template <>
void CATG_Driver<CATSchema_PEllipse>::Paste(const CATSchema_PEllipse& ellipse, Handle(Standard_Transient)& result,
                                            Base_GDriverContext& context)
{
    const gp_Pnt2d centre =
        CATGGeom_Helper::ConvertSurParam(ellipse.centre, CATG_FirstLinked<CATSchema_Surface>(ellipse));
    if (!CATGGeom_Helper::Finite({centre.X(), centre.Y(), ellipse.majorRadius, ellipse.minorRadius, ellipse.angle}) ||
        ellipse.majorRadius <= 0.0 || ellipse.minorRadius <= 0.0) {
        CATG_Report(context, &ellipse, CurveFailure);
        return;
    }
    // The angle is in radians and turns the major axis away from +U: pi / 2 lays it along +V. The
    // flag "true" below makes the ellipse run counter-clockwise.
    const gp_Dir2d x(std::cos(ellipse.angle), std::sin(ellipse.angle));
    Store(result, new Geom2d_Ellipse(gp_Ax22d(centre, x, true), ellipse.majorRadius, ellipse.minorRadius));
}

} // namespace ferrox::internal
