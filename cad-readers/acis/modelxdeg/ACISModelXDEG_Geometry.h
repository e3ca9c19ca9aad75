#pragma once

#include <Geom2d_BSplineCurve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <gp_XYZ.hxx>

#include "entities/ACISGeom_BSpline.h"
#include "entities/ACISGeom_Curve.h"
#include "entities/ACISGeom_Surface.h"

namespace ferrox::internal {

// The OpenCASCADE geometry of the ACIS surfaces and curves. Refused
// geometry throws ACISModelXDEG_Refusal with its reason.
class ACISModelXDEG_Geometry {
public:
  // The surface; inward is set when its normal points the other way than
  // OpenCASCADE's normal of the surface made (a cone with a negative cosine,
  // a sphere or torus with a negative radius), which reverses its faces.
  static Handle(Geom_Surface) MakeSurface(const ACISGeom_Surface& surface, bool& inward);

  // The curve; an ACIS curve parameter t is the OpenCASCADE parameter
  // t · scale (a straight curve's direction need not be of unit length).
  // A curve given without a stored B-spline (a helix) is approximated
  // within the tolerance, in the data's units.
  static Handle(Geom_Curve) MakeCurve(const ACISGeom_Curve& curve, double& scale, double tolerance = 1e-6);

  // The factor between a curve's ACIS and OpenCASCADE parameters (see
  // MakeCurve).
  static double ParameterScale(const ACISGeom_Curve& curve);

  // A polynomial B-spline of poles (u, v) (Z unused) as a curve in a
  // surface's parameters; reversed: it runs against the B-spline,
  // curve(t) = B-spline(−t).
  static Handle(Geom2d_BSplineCurve) MakeParameterCurve(const ACISGeom_BSplineCurve& data, bool reversed);

  // Coordinates, radii and parameters beyond this (in the data's units, 10
  // km in centimetres) are refused, as are values that are not finite.
  static constexpr double kMaxCoordinate = 1e6;
  static bool IsCoordinate(const gp_XYZ& point);
};

}  // namespace ferrox::internal
