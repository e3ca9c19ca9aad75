#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>

#include <optional>

namespace ferrox::internal {

struct ACISGeom_BSplineCurve;
class ACISGeom_PCurve;
class ACISGeom_Surface;

// The p-curves of the ACIS data as curves in the parameters of the
// OpenCASCADE surfaces made from the faces' surfaces. With them an edge is
// used on each face as the file gives it: a tolerant edge's curve keeps only
// within its tolerance of its faces, and projecting it onto them is what the
// repair would do otherwise.
class ACISModelXDEG_StoredPCurve {
public:
  // The p-curve of a coedge on the surface (its face's ACIS surface), as a
  // function of the OpenCASCADE parameter c of the edge's curve: the ACIS
  // p-curve's parameter is c / scale (scale as MakeCurve gives it), or
  // −c / scale where reversed (the coedge running against its edge, or the
  // edge against its curve; the p-curve's own reversal is added). Null
  // where the p-curve gives no curve (its own, or its intcurve's in the
  // parameters of the surface its kind names), or on a surface whose
  // parameters are not mapped:
  // planes, cones, cylinders (elliptic ones too), tori, spheres and
  // B-spline surfaces are. Refused data throws ACISModelXDEG_Refusal.
  static Handle(Geom2d_Curve) Make(const ACISGeom_PCurve& pcurve, const ACISGeom_Surface& surface, bool reversed,
                                   double scale);

  // OpenCASCADE's parameters (u', v') from the ACIS ones (u, v):
  // u' = uu · u + uv · v + u0, v' = vu · u + vv · v + v0.
  struct Map {
    double uu = 1.0, uv = 0.0, vu = 0.0, vv = 1.0, u0 = 0.0, v0 = 0.0;
  };
  // The map for the surface; none where its parameters are not mapped.
  static std::optional<Map> Mapping(const ACISGeom_Surface& surface);
  // The curve in the ACIS parameters, offset by (uOffset, vOffset), mapped
  // and made as a function of the edge's parameter (see Make).
  static Handle(Geom2d_Curve) MakeMapped(const ACISGeom_BSplineCurve& source, const Map& map, double uOffset,
                                         double vOffset, bool reversed, double scale);

  // The largest distance between the curve over [first, last] and the
  // surface's points at the p-curve, at evenly spaced samples.
  static double Deviation(const Handle(Geom_Curve)& curve, double first, double last, const Handle(Geom2d_Curve)& pcurve,
                          const Handle(Geom_Surface)& surface);
};

}  // namespace ferrox::internal
