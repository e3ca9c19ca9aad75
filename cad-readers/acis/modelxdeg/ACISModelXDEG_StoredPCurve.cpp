// ACIS p-curves in OpenCASCADE surface parameters. A plane's parameters
// are root + u · U + v · (N × U), U its u direction (not of unit length:
// its length scales both), N its unit normal, v negated where the plane
// reverses it; OpenCASCADE's plane on the same placement runs along the
// unit directions. A circular cone's or cylinder's u runs along its lines,
// the distance u · (its u scale), and its v is OpenCASCADE's angle u from
// the major axis; OpenCASCADE's v is that distance. A B-spline surface has
// the parameters of its B-spline in both.
#include "ACISModelXDEG_StoredPCurve.h"

#include <algorithm>
#include <cmath>

#include "ACISModelXDEG_Geometry.h"
#include "entities/ACISGeom_ConeSurface.h"
#include "entities/ACISGeom_IntCurve.h"
#include "entities/ACISGeom_PCurve.h"
#include "entities/ACISGeom_PlaneSurface.h"
#include "entities/ACISGeom_SplineSurface.h"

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
  // OpenCASCADE's (u, v) from the ACIS (u, v): u' = uu · u + uv · v,
  // v' = vu · u + vv · v.
  double uu = 1.0, uv = 0.0, vu = 0.0, vv = 1.0;
  if (const auto* plane = dynamic_cast<const ACISGeom_PlaneSurface*>(&surface)) {
    uu = plane->UDirection.Modulus();
    if (!(uu > 0.0) || !std::isfinite(uu)) return nullptr;
    vv = plane->ReverseV ? -uu : uu;
  } else if (const auto* cone = dynamic_cast<const ACISGeom_ConeSurface*>(&surface)) {
    if (std::abs(cone->Ratio - 1.0) > 1e-9 || cone->ReverseU || !(cone->UScale > 0.0) ||
        !std::isfinite(cone->UScale)) {
      return nullptr;
    }
    uu = 0.0;
    uv = 1.0;
    vu = cone->UScale;
    vv = 0.0;
  } else if (const auto* spline = dynamic_cast<const ACISGeom_SplineSurface*>(&surface);
             spline == nullptr || !spline->Subtype.Surface) {
    return nullptr;
  }
  ACISGeom_BSplineCurve data = *source;
  for (double& knot : data.Knots) knot *= scale;
  for (gp_XYZ& pole : data.Poles) {
    const double u = pole.X() + pcurve.UOffset, v = pole.Y() + pcurve.VOffset;
    pole.SetCoord(uu * u + uv * v, vu * u + vv * v, 0.0);
  }
  return ACISModelXDEG_Geometry::MakeParameterCurve(data, reversed);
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
