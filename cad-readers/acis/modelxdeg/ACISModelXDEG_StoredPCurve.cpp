// ACIS p-curves in OpenCASCADE surface parameters. A plane's parameters
// are root + u · U + v · (N × U), U its u direction (not of unit length:
// its length scales both), N its unit normal, v negated where the plane
// reverses it; OpenCASCADE's plane on the same placement runs along the
// unit directions. A circular cone's or cylinder's u runs along its lines,
// the distance u · (its u scale), negated where it reverses u, and its v is
// OpenCASCADE's angle u from the major axis (of an elliptic cylinder's
// ellipse too); OpenCASCADE's v is that distance. A torus's and a sphere's
// u and v are OpenCASCADE's v and u, u negated where they reverse v. A
// B-spline surface has the parameters of its B-spline in both.
#include "ACISModelXDEG_StoredPCurve.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ACISModelXDEG_Geometry.h"
#include "entities/ACISGeom_ConeSurface.h"
#include "entities/ACISGeom_IntCurve.h"
#include "entities/ACISGeom_PCurve.h"
#include "entities/ACISGeom_PlaneSurface.h"
#include "entities/ACISGeom_SphereSurface.h"
#include "entities/ACISGeom_SplineSurface.h"
#include "entities/ACISGeom_TorusSurface.h"

namespace ferrox::internal {

Handle(Geom2d_Curve) ACISModelXDEG_StoredPCurve::Make(const ACISGeom_PCurve& pcurve, const ACISGeom_Surface& surface,
                                                bool reversed, double scale) {
  if (!(scale > 0.0) || !std::isfinite(scale)) return nullptr;
  std::shared_ptr<const ACISGeom_BSplineCurve> source;
  if (pcurve.Kind == 0) {
    source = pcurve.Subtype.Curve2d;
    reversed = reversed != pcurve.Reversed;
  } else if (pcurve.Kind >= -2 && pcurve.Kind <= 2) {
    // An intcurve's curve in its surface's parameters runs as the
    // intcurve does; a negative kind reverses it.
    const auto intcurve = opencascade::handle<ACISGeom_IntCurve>::DownCast(pcurve.Curve.Target);
    if (intcurve.IsNull()) return nullptr;
    source = intcurve->Subtype.SurfaceCurves[pcurve.Kind > 0 ? pcurve.Kind - 1 : -pcurve.Kind - 1];
    reversed = (reversed != (pcurve.Kind < 0)) != intcurve->Reversed;
  }
  if (!source) return nullptr;
  const std::optional<Map> map = Mapping(surface);
  if (!map) return nullptr;
  return MakeMapped(*source, *map, pcurve.UOffset, pcurve.VOffset, reversed, scale);
}

Handle(Geom2d_Curve) ACISModelXDEG_StoredPCurve::MakeMapped(const ACISGeom_BSplineCurve& source, const Map& map,
                                                      double uOffset, double vOffset, bool reversed, double scale) {
  ACISGeom_BSplineCurve data = source;
  for (double& knot : data.Knots) knot *= scale;
  for (gp_XYZ& pole : data.Poles) {
    const double u = pole.X() + uOffset, v = pole.Y() + vOffset;
    pole.SetCoord(map.uu * u + map.uv * v + map.u0, map.vu * u + map.vv * v + map.v0, 0.0);
  }
  return ACISModelXDEG_Geometry::MakeParameterCurve(data, reversed);
}

std::optional<ACISModelXDEG_StoredPCurve::Map> ACISModelXDEG_StoredPCurve::Mapping(const ACISGeom_Surface& surface) {
  Map map;
  if (const auto* plane = dynamic_cast<const ACISGeom_PlaneSurface*>(&surface)) {
    map.uu = plane->UDirection.Modulus();
    if (!(map.uu > 0.0) || !std::isfinite(map.uu)) return std::nullopt;
    map.vv = plane->ReverseV ? -map.uu : map.uu;
    return map;
  }
  if (const auto* cone = dynamic_cast<const ACISGeom_ConeSurface*>(&surface)) {
    // Elliptic cylinders too: OpenCASCADE's u is the angle of their
    // ellipse, v the distance along the axis.
    if (!(cone->UScale > 0.0) || !std::isfinite(cone->UScale)) return std::nullopt;
    map.uu = 0.0;
    map.uv = 1.0;
    map.vu = cone->ReverseU ? -cone->UScale : cone->UScale;
    map.vv = 0.0;
    return map;
  }
  // A torus's or sphere's u is the angle along its meridian (from the
  // outer equator of a torus, from the equator of a sphere), v the angle
  // about its axis from its u direction: OpenCASCADE's v and u.
  bool reverseV = false;
  if (const auto* torus = dynamic_cast<const ACISGeom_TorusSurface*>(&surface)) {
    reverseV = torus->ReverseV;
  } else if (const auto* sphere = dynamic_cast<const ACISGeom_SphereSurface*>(&surface)) {
    reverseV = sphere->ReverseV;
  }
  if (dynamic_cast<const ACISGeom_TorusSurface*>(&surface) != nullptr ||
      dynamic_cast<const ACISGeom_SphereSurface*>(&surface) != nullptr) {
    map.uu = 0.0;
    map.uv = reverseV ? -1.0 : 1.0;
    map.vu = 1.0;
    map.vv = 0.0;
    return map;
  }
  if (const auto* spline = dynamic_cast<const ACISGeom_SplineSurface*>(&surface);
      spline != nullptr && spline->Subtype.Surface) {
    return map;
  }
  return std::nullopt;
}

double ACISModelXDEG_StoredPCurve::Deviation(const Handle(Geom_Curve)& curve, double first, double last,
                                       const Handle(Geom2d_Curve)& pcurve, const Handle(Geom_Surface)& surface) {
  constexpr int kSamples = 16;
  double deviation = 0.0;
  for (int i = 0; i <= kSamples; ++i) {
    const double t = first + (last - first) * i / kSamples;
    const gp_Pnt2d uv = pcurve->Value(t);
    deviation = std::max(deviation, curve->Value(t).Distance(surface->Value(uv.X(), uv.Y())));
  }
  return deviation;
}

}  // namespace ferrox::internal
