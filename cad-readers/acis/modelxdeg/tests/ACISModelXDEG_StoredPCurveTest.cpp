// The file's curves in a surface's parameters land where the ACIS surface
// has those parameters, on every kind of surface they are mapped for.
#include <gtest/gtest.h>

#include <Geom_Surface.hxx>
#include <gp_Pnt2d.hxx>

#include <cmath>
#include <functional>
#include <memory>

#include "entities/ACISGeom_BSpline.h"
#include "entities/ACISGeom_ConeSurface.h"
#include "entities/ACISGeom_PCurve.h"
#include "entities/ACISGeom_SphereSurface.h"
#include "entities/ACISGeom_TorusSurface.h"
#include "modelxdeg/ACISModelXDEG_Geometry.h"
#include "modelxdeg/ACISModelXDEG_StoredPCurve.h"

namespace ferrox::internal {
namespace {

// A straight curve in the ACIS parameters from (u0, v0) to (u1, v1) over
// [0, 1], as a kind-0 pcurve.
ACISGeom_PCurve Straight(double u0, double v0, double u1, double v1) {
  auto curve = std::make_shared<ACISGeom_BSplineCurve>();
  curve->Degree = 1;
  curve->Knots = {0.0, 1.0};
  curve->Multiplicities = {1, 1};  // ACIS end knots carry the degree
  curve->Poles = {gp_XYZ(u0, v0, 0.0), gp_XYZ(u1, v1, 0.0)};
  ACISGeom_PCurve pcurve;
  pcurve.Subtype.Curve2d = curve;
  return pcurve;
}

// The surfaces about the z axis, their u direction along x: the point of
// the ACIS parameters (u, v) as the surface defines it.
struct Case {
  const char* name;
  opencascade::handle<ACISGeom_Surface> surface;
  std::function<gp_Pnt(double u, double v)> point;
};

TEST(ACISModelXDEGStoredPCurve, CurvesInTheParametersLieWhereTheSurfaceHasThem) {
  const auto torus = [](double major, double minor, bool reverseV) {
    opencascade::handle<ACISGeom_TorusSurface> s = new ACISGeom_TorusSurface();
    s->Centre = gp_XYZ(0, 0, 0);
    s->Axis = gp_XYZ(0, 0, 1);
    s->UDirection = gp_XYZ(1, 0, 0);
    s->Major = major;
    s->Minor = minor;
    s->ReverseV = reverseV;
    return s;
  };
  opencascade::handle<ACISGeom_SphereSurface> sphere = new ACISGeom_SphereSurface();
  sphere->Centre = gp_XYZ(0, 0, 0);
  sphere->Pole = gp_XYZ(0, 0, 1);
  sphere->UDirection = gp_XYZ(1, 0, 0);
  sphere->Radius = 2.0;
  const auto cylinder = [](double ratio, bool reverseU) {
    opencascade::handle<ACISGeom_ConeSurface> s = new ACISGeom_ConeSurface();
    s->Centre = gp_XYZ(0, 0, 0);
    s->Axis = gp_XYZ(0, 0, 1);
    s->MajorAxis = gp_XYZ(2, 0, 0);
    s->Ratio = ratio;
    s->Sine = 0.0;
    s->Cosine = 1.0;
    s->UScale = 0.5;
    s->ReverseU = reverseU;
    return s;
  };
  const Case cases[] = {
      // The angle u along the minor circle from the outer equator towards
      // the axis direction, v about the axis (shown by the tori of the
      // real parts: their stored p-curves keep on their edges this way).
      {"ring torus", torus(3.0, 1.0, false),
       [](double u, double v) {
         return gp_Pnt((3.0 + std::cos(u)) * std::cos(v), (3.0 + std::cos(u)) * std::sin(v), std::sin(u));
       }},
      {"ring torus reversing v", torus(3.0, 1.0, true),
       [](double u, double v) {
         return gp_Pnt((3.0 + std::cos(u)) * std::cos(v), -(3.0 + std::cos(u)) * std::sin(v), std::sin(u));
       }},
      {"sphere", sphere,
       [](double u, double v) {
         return gp_Pnt(2.0 * std::cos(u) * std::cos(v), 2.0 * std::cos(u) * std::sin(v), 2.0 * std::sin(u));
       }},
      // u along the axis by the u scale, v the angle of the base ellipse.
      {"elliptic cylinder", cylinder(0.5, false),
       [](double u, double v) { return gp_Pnt(2.0 * std::cos(v), 1.0 * std::sin(v), 0.5 * u); }},
      {"cylinder reversing u", cylinder(1.0, true),
       [](double u, double v) { return gp_Pnt(2.0 * std::cos(v), 2.0 * std::sin(v), -0.5 * u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool inward = false;
    const Handle(Geom_Surface) surface = ACISModelXDEG_Geometry::MakeSurface(*c.surface, inward);
    const double u0 = 0.3, v0 = 0.2, u1 = 0.9, v1 = 1.4;
    const ACISGeom_PCurve pcurve = Straight(u0, v0, u1, v1);
    const Handle(Geom2d_Curve) curve = ACISModelXDEG_StoredPCurve::Make(pcurve, *c.surface, false, 1.0);
    ASSERT_FALSE(curve.IsNull());
    for (const double t : {0.0, 0.25, 0.5, 1.0}) {
      const gp_Pnt2d uv = curve->Value(t);
      const gp_Pnt expected = c.point(u0 + (u1 - u0) * t, v0 + (v1 - v0) * t);
      EXPECT_LT(surface->Value(uv.X(), uv.Y()).Distance(expected), 1e-9) << "at " << t;
    }
  }
}

}  // namespace
}  // namespace ferrox::internal
