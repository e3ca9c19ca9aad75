// Surfaces and curves of the ACIS data as OpenCASCADE geometry, by the
// conventions of the format: a cone's radius at height h along its axis is
// |major| + h · sine / cosine, a straight curve is root + t · direction, an
// ellipse centre + major · cos t + (normal × major) · ratio · sin t, an
// intcurve whose leading logical is set runs against its B-spline, the
// stored B-splines carry their end multiplicities as the degree, and a
// helix without one is approximated.
#include "ACISModelXDEG_Geometry.h"

#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "ACISModelXDEG_Helix.h"
#include "ACISModelXDEG_Refusal.h"
#include "entities/ACISGeom_ConeSurface.h"
#include "entities/ACISGeom_EllipseCurve.h"
#include "entities/ACISGeom_IntCurve.h"
#include "entities/ACISGeom_PlaneSurface.h"
#include "entities/ACISGeom_SphereSurface.h"
#include "entities/ACISGeom_SplineSurface.h"
#include "entities/ACISGeom_StraightCurve.h"
#include "entities/ACISGeom_TorusSurface.h"

namespace ferrox::internal {

namespace {

constexpr double kTiny = 1e-12;
// The closure of a B-spline that is periodic (0 open, 1 closed).
constexpr std::int32_t kPeriodic = 2;

std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

void CheckPoint(const gp_XYZ& point, const char* what) {
  if (!ACISModelXDEG_Geometry::IsCoordinate(point)) throw ACISModelXDEG_Refusal(std::string(what) + " out of range");
}

void CheckLength(double value, const char* what) {
  if (!std::isfinite(value) || std::abs(value) > ACISModelXDEG_Geometry::kMaxCoordinate) {
    throw ACISModelXDEG_Refusal(std::string(what) + " out of range");
  }
}

gp_Dir Direction(const gp_XYZ& v, const char* what) {
  if (!std::isfinite(v.X()) || !std::isfinite(v.Y()) || !std::isfinite(v.Z()) || v.Modulus() < kTiny) {
    throw ACISModelXDEG_Refusal(std::string("zero or non-finite ") + what);
  }
  return gp_Dir(v);
}

// A right-handed placement at the origin with the main direction and an x
// direction made perpendicular to it.
gp_Ax3 Placement(const gp_XYZ& origin, const gp_XYZ& main, const gp_XYZ& x, const char* what) {
  CheckPoint(origin, "origin");
  CheckPoint(x, "reference direction");
  const gp_Dir n = Direction(main, what);
  const gp_XYZ xPerpendicular = x - n.XYZ() * (x * n.XYZ());
  if (xPerpendicular.Modulus() < kTiny) {
    throw ACISModelXDEG_Refusal(std::string(what) + " parallel to its reference direction");
  }
  return gp_Ax3(gp_Pnt(origin), n, gp_Dir(xPerpendicular));
}

// Distinct knots with the end multiplicities raised by one (the clamped
// form), reversed and negated for a curve that runs against its B-spline.
void Knots(const std::vector<double>& knots, const std::vector<int>& multiplicities, int degree, bool reversed,
           TColStd_Array1OfReal& outKnots, TColStd_Array1OfInteger& outMultiplicities, int& poleCount) {
  const int n = static_cast<int>(knots.size());
  if (n < 2 || multiplicities.size() != knots.size()) throw ACISModelXDEG_Refusal("B-spline with fewer than two knots");
  outKnots.Resize(1, n, false);
  outMultiplicities.Resize(1, n, false);
  int sum = 0;
  for (int i = 0; i < n; ++i) {
    const int source = reversed ? n - 1 - i : i;
    int multiplicity = multiplicities[source] + ((i == 0 || i == n - 1) ? 1 : 0);
    if (multiplicity < 1 || multiplicity > degree + 1) {
      throw ACISModelXDEG_Refusal("B-spline knot multiplicity " + std::to_string(multiplicities[source]));
    }
    CheckLength(knots[source], "B-spline knot");
    outKnots(i + 1) = reversed ? -knots[source] : knots[source];
    outMultiplicities(i + 1) = multiplicity;
    sum += multiplicity;
    if (i > 0 && !(outKnots(i + 1) > outKnots(i))) throw ACISModelXDEG_Refusal("B-spline knots not increasing");
  }
  poleCount = sum - degree - 1;
}

// A B-spline whose control points all coincide is a point. OpenCASCADE
// builds faces and edges on it without complaint, and the repair then makes
// a solid that checks valid but has lost the face's share of the volume, so
// such a B-spline is refused here.
void CheckNotAPoint(const std::vector<gp_XYZ>& poles, const char* what) {
  for (const gp_XYZ& pole : poles) {
    if ((pole - poles.front()).Modulus() > kTiny) return;
  }
  throw ACISModelXDEG_Refusal(std::string(what) + " whose control points all coincide");
}

void CheckDegree(int degree) {
  if (degree < 1 || degree > Geom_BSplineCurve::MaxDegree()) {
    throw ACISModelXDEG_Refusal("B-spline degree " + std::to_string(degree));
  }
}

Handle(Geom_BSplineCurve) MakeBSplineCurve(const ACISGeom_BSplineCurve& data, bool reversed) {
  CheckDegree(data.Degree);
  TColStd_Array1OfReal knots(1, 1);
  TColStd_Array1OfInteger multiplicities(1, 1);
  int poleCount = 0;
  Knots(data.Knots, data.Multiplicities, data.Degree, reversed, knots, multiplicities, poleCount);
  if (poleCount < 2 || static_cast<std::size_t>(poleCount) != data.Poles.size()) {
    throw ACISModelXDEG_Refusal("B-spline curve with " + std::to_string(data.Poles.size()) + " control points where its knots need " +
                                std::to_string(poleCount));
  }
  TColgp_Array1OfPnt poles(1, poleCount);
  TColStd_Array1OfReal weights(1, poleCount);
  for (int i = 0; i < poleCount; ++i) {
    const int source = reversed ? poleCount - 1 - i : i;
    CheckPoint(data.Poles[source], "B-spline control point");
    poles(i + 1) = gp_Pnt(data.Poles[source]);
    weights(i + 1) = data.Rational ? data.Weights.at(source) : 1.0;
  }
  CheckNotAPoint(data.Poles, "B-spline curve");
  const Handle(Geom_BSplineCurve) result =
      data.Rational ? new Geom_BSplineCurve(poles, weights, knots, multiplicities, data.Degree)
                    : new Geom_BSplineCurve(poles, knots, multiplicities, data.Degree);
  // A periodic B-spline is stored clamped over one period; edges on it run
  // across its ends (a closed loop split anywhere), so it is made periodic.
  if (data.Closure == kPeriodic && result->IsClosed()) result->SetPeriodic();
  return result;
}

Handle(Geom_BSplineSurface) MakeBSplineSurface(const ACISGeom_BSplineSurface& data) {
  CheckDegree(data.UDegree);
  CheckDegree(data.VDegree);
  TColStd_Array1OfReal uKnots(1, 1), vKnots(1, 1);
  TColStd_Array1OfInteger uMultiplicities(1, 1), vMultiplicities(1, 1);
  int uCount = 0, vCount = 0;
  Knots(data.UKnots, data.UMultiplicities, data.UDegree, false, uKnots, uMultiplicities, uCount);
  Knots(data.VKnots, data.VMultiplicities, data.VDegree, false, vKnots, vMultiplicities, vCount);
  if (uCount < 2 || vCount < 2 || static_cast<std::size_t>(uCount) * vCount != data.Poles.size()) {
    throw ACISModelXDEG_Refusal("B-spline surface with " + std::to_string(data.Poles.size()) +
                                " control points where its knots need " + std::to_string(uCount) + " × " +
                                std::to_string(vCount));
  }
  TColgp_Array2OfPnt poles(1, uCount, 1, vCount);
  TColStd_Array2OfReal weights(1, uCount, 1, vCount);
  for (int j = 0; j < vCount; ++j) {
    for (int i = 0; i < uCount; ++i) {
      const std::size_t source = static_cast<std::size_t>(j) * uCount + i;
      CheckPoint(data.Poles[source], "B-spline control point");
      poles(i + 1, j + 1) = gp_Pnt(data.Poles[source]);
      weights(i + 1, j + 1) = data.Rational ? data.Weights.at(source) : 1.0;
    }
  }
  CheckNotAPoint(data.Poles, "B-spline surface");
  if (data.Rational) {
    return new Geom_BSplineSurface(poles, weights, uKnots, vKnots, uMultiplicities, vMultiplicities, data.UDegree,
                                   data.VDegree);
  }
  return new Geom_BSplineSurface(poles, uKnots, vKnots, uMultiplicities, vMultiplicities, data.UDegree, data.VDegree);
}

// An elliptic cylinder: the ellipse centre + major · cos t + (axis ×
// major) · ratio · sin t swept along the axis. Its normal points outward
// as a circular cylinder's does (the ellipse runs counter-clockwise about
// the axis).
Handle(Geom_Surface) EllipticCylinder(const gp_Ax3& placement, double radius, double ratio) {
  CheckLength(ratio, "elliptic cylinder ratio");
  if (radius < kTiny || !(ratio > kTiny) || ratio > 1.0) {
    throw ACISModelXDEG_Refusal("elliptic cylinder with radius " + Number(radius) + " and ratio " + Number(ratio));
  }
  const Handle(Geom_Ellipse) ellipse = new Geom_Ellipse(placement.Ax2(), radius, radius * ratio);
  return new Geom_SurfaceOfLinearExtrusion(ellipse, placement.Direction());
}

// A torus whose major radius is at most its minor one: the circle of the
// minor radius about the point at the major radius along the reference
// direction (on the far side of the axis when negative), in the half plane
// of that direction, turned about the axis. An apple (0 < major) keeps the
// circle's outer arc, a lemon (major < 0) the arc beyond the axis. The
// normal points away from the circle's centre, as a ring torus's does.
Handle(Geom_Surface) SpindleTorus(const gp_Ax3& placement, double major, double minor) {
  const gp_Dir axis = placement.Direction(), reference = placement.XDirection();
  const gp_Pnt centre = placement.Location().Translated(gp_Vec(reference) * major);
  // The circle runs from the reference direction towards the axis
  // direction: its frame's normal is reference × axis.
  const Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(centre, reference.Crossed(axis), reference), minor);
  const double half = std::acos(std::clamp(-major / minor, -1.0, 1.0));
  const Handle(Geom_TrimmedCurve) meridian = new Geom_TrimmedCurve(circle, -half, half);
  return new Geom_SurfaceOfRevolution(meridian, gp_Ax1(placement.Location(), axis));
}

}  // namespace

bool ACISModelXDEG_Geometry::IsCoordinate(const gp_XYZ& point) {
  for (const double value : {point.X(), point.Y(), point.Z()}) {
    if (!std::isfinite(value) || std::abs(value) > kMaxCoordinate) return false;
  }
  return true;
}

Handle(Geom_Surface) ACISModelXDEG_Geometry::MakeSurface(const ACISGeom_Surface& surface, bool& inward) {
  inward = false;
  if (const auto* plane = dynamic_cast<const ACISGeom_PlaneSurface*>(&surface)) {
    return new Geom_Plane(Placement(plane->Root, plane->Normal, plane->UDirection, "plane normal"));
  }
  if (const auto* cone = dynamic_cast<const ACISGeom_ConeSurface*>(&surface)) {
    const double radius = cone->MajorAxis.Modulus();
    CheckLength(cone->Sine, "cone sine");
    CheckLength(cone->Cosine, "cone cosine");
    const gp_Ax3 placement = Placement(cone->Centre, cone->Axis, cone->MajorAxis, "cone axis");
    inward = cone->Cosine < 0.0;
    if (std::abs(cone->Ratio - 1.0) > 1e-9) {
      if (std::abs(cone->Sine) >= kTiny) throw ACISModelXDEG_Refusal("elliptic cone (ratio " + Number(cone->Ratio) + ")");
      return EllipticCylinder(placement, radius, cone->Ratio);
    }
    if (std::abs(cone->Sine) < kTiny) {
      if (radius < kTiny) throw ACISModelXDEG_Refusal("cylinder of radius 0");
      return new Geom_CylindricalSurface(placement, radius);
    }
    if (std::abs(cone->Cosine) < kTiny) throw ACISModelXDEG_Refusal("cone with a cosine of 0");
    return new Geom_ConicalSurface(placement, std::atan(cone->Sine / cone->Cosine), radius);
  }
  if (const auto* sphere = dynamic_cast<const ACISGeom_SphereSurface*>(&surface)) {
    CheckLength(sphere->Radius, "sphere radius");
    if (std::abs(sphere->Radius) < kTiny) throw ACISModelXDEG_Refusal("sphere of radius 0");
    inward = sphere->Radius < 0.0;
    return new Geom_SphericalSurface(Placement(sphere->Centre, sphere->Pole, sphere->UDirection, "sphere pole"),
                                     std::abs(sphere->Radius));
  }
  if (const auto* torus = dynamic_cast<const ACISGeom_TorusSurface*>(&surface)) {
    CheckLength(torus->Major, "torus major radius");
    CheckLength(torus->Minor, "torus minor radius");
    const double minor = std::abs(torus->Minor);
    if (minor < kTiny) throw ACISModelXDEG_Refusal("torus of minor radius 0");
    if (torus->Major + minor < kTiny) {
      throw ACISModelXDEG_Refusal("torus with major radius " + Number(torus->Major) + " and minor radius " +
                                  Number(torus->Minor) + " (no part beside its axis)");
    }
    inward = torus->Minor < 0.0;
    const gp_Ax3 placement = Placement(torus->Centre, torus->Axis, torus->UDirection, "torus axis");
    if (torus->Major <= minor) return SpindleTorus(placement, torus->Major, minor);
    return new Geom_ToroidalSurface(placement, torus->Major, minor);
  }
  if (const auto* spline = dynamic_cast<const ACISGeom_SplineSurface*>(&surface)) {
    if (!spline->Subtype.Surface) {
      throw ACISModelXDEG_Refusal("surface subtype '" + spline->Subtype.Name + "' has no B-spline");
    }
    return MakeBSplineSurface(*spline->Subtype.Surface);
  }
  throw ACISModelXDEG_Refusal("surface of class '" + surface.ClassName() + "'");
}

double ACISModelXDEG_Geometry::ParameterScale(const ACISGeom_Curve& curve) {
  const auto* line = dynamic_cast<const ACISGeom_StraightCurve*>(&curve);
  return line != nullptr ? line->Direction.Modulus() : 1.0;
}

Handle(Geom2d_BSplineCurve) ACISModelXDEG_Geometry::MakeParameterCurve(const ACISGeom_BSplineCurve& data,
                                                                      bool reversed) {
  CheckDegree(data.Degree);
  if (data.Rational) throw ACISModelXDEG_Refusal("rational curve in the parameters");
  TColStd_Array1OfReal knots(1, 1);
  TColStd_Array1OfInteger multiplicities(1, 1);
  int poleCount = 0;
  Knots(data.Knots, data.Multiplicities, data.Degree, reversed, knots, multiplicities, poleCount);
  if (poleCount < 2 || static_cast<std::size_t>(poleCount) != data.Poles.size()) {
    throw ACISModelXDEG_Refusal("curve in the parameters with " + std::to_string(data.Poles.size()) +
                                " control points where its knots need " + std::to_string(poleCount));
  }
  TColgp_Array1OfPnt2d poles(1, poleCount);
  for (int i = 0; i < poleCount; ++i) {
    const gp_XYZ& pole = data.Poles[static_cast<std::size_t>(reversed ? poleCount - 1 - i : i)];
    CheckPoint(pole, "control point in the parameters");
    poles(i + 1) = gp_Pnt2d(pole.X(), pole.Y());
  }
  const Handle(Geom2d_BSplineCurve) result = new Geom2d_BSplineCurve(poles, knots, multiplicities, data.Degree);
  if (data.Closure == kPeriodic && result->IsClosed()) result->SetPeriodic();
  return result;
}

Handle(Geom_Curve) ACISModelXDEG_Geometry::MakeCurve(const ACISGeom_Curve& curve, double& scale, double tolerance) {
  scale = 1.0;
  if (const auto* line = dynamic_cast<const ACISGeom_StraightCurve*>(&curve)) {
    CheckPoint(line->Root, "line root");
    CheckPoint(line->Direction, "line direction");
    const gp_Dir direction = Direction(line->Direction, "line direction");
    scale = ParameterScale(curve);
    return new Geom_Line(gp_Pnt(line->Root), direction);
  }
  if (const auto* ellipse = dynamic_cast<const ACISGeom_EllipseCurve*>(&curve)) {
    const double major = ellipse->MajorAxis.Modulus();
    CheckLength(ellipse->Ratio, "ellipse ratio");
    if (ellipse->Ratio > 1.0 + 1e-9 || ellipse->Ratio < kTiny) {
      throw ACISModelXDEG_Refusal("ellipse with ratio " + Number(ellipse->Ratio));
    }
    if (major < kTiny) throw ACISModelXDEG_Refusal("ellipse of radius 0");
    const gp_Ax3 placement = Placement(ellipse->Centre, ellipse->Normal, ellipse->MajorAxis, "ellipse normal");
    if (std::abs(ellipse->Ratio - 1.0) <= 1e-9) return new Geom_Circle(placement.Ax2(), major);
    return new Geom_Ellipse(placement.Ax2(), major, major * ellipse->Ratio);
  }
  if (const auto* intcurve = dynamic_cast<const ACISGeom_IntCurve*>(&curve)) {
    if (!intcurve->Subtype.Curve && intcurve->Subtype.Helix) {
      return ACISModelXDEG_Helix::Approximate(*intcurve->Subtype.Helix, intcurve->Reversed, tolerance);
    }
    if (!intcurve->Subtype.Curve) {
      throw ACISModelXDEG_Refusal("curve subtype '" + intcurve->Subtype.Name + "' has no B-spline");
    }
    return MakeBSplineCurve(*intcurve->Subtype.Curve, intcurve->Reversed);
  }
  throw ACISModelXDEG_Refusal("curve of class '" + curve.ClassName() + "'");
}

}  // namespace ferrox::internal
