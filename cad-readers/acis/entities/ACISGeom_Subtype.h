#pragma once

#include <memory>
#include <string>

#include "ACISGeom_BSpline.h"

namespace ferrox::internal {

// A helix as a "helix_int_cur" block defines it, with no stored B-spline:
// the point at t in [Low, High] is Centre + Major · cos t + Minor · sin t +
// Pitch · t / 2π. Major and Minor are the radius vectors perpendicular to
// the axis, Pitch the axis vector of one turn; Taper is the radius's change
// (0 for a helix on a cylinder).
struct ACISGeom_Helix {
  double Low = 0.0;
  double High = 0.0;
  gp_XYZ Centre;
  gp_XYZ Major;
  gp_XYZ Minor;
  gp_XYZ Pitch;
  double Taper = 0.0;
  gp_XYZ Axis;
};

// What a spline surface's or an intcurve's subtype block gives: its subtype
// name and the stored B-spline of its geometry, or, when there is none
// ("nullbs" only, a subtype without B-spline data), the reason. A block
// written as "ref <n>" shares block n's B-spline. A helix block gives its
// helix. A block of a curve in a surface's parameters ("…par_cur") gives
// that curve as Curve2d: each pole's X is u, its Y is v and its Z is 0.
struct ACISGeom_Subtype {
  std::string Name;
  std::shared_ptr<const ACISGeom_BSplineCurve> Curve;
  std::shared_ptr<const ACISGeom_BSplineCurve> Curve2d;
  // An intcurve block's curves in the parameters of its first and second
  // surfaces, written after its curve in space and its two surfaces (each a
  // polynomial B-spline, or "nullbs" for none).
  std::shared_ptr<const ACISGeom_BSplineCurve> SurfaceCurves[2];
  std::shared_ptr<const ACISGeom_BSplineSurface> Surface;
  std::shared_ptr<const ACISGeom_Helix> Helix;
};

}  // namespace ferrox::internal
