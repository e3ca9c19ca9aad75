/*
 * Refits B-spline surfaces in V, traces 2D curves into space and attaches p-curves to edges, all
 * through OpenCASCADE. Each public method tests its inputs first, then works inside a try block,
 * so a Standard_Failure from the library comes back as false or a null handle. ReparametrizeV and
 * AddPCurve change the object they are handed, while MakeCurve builds a new curve.
 */
#include "kit/Algo/Algo_Surface.h"

#include <Approx_CurveOnSurface.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BSplCLib.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopExp.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include <cmath>

#include "kit/Base/Base_OCCMakeAdaptor.h"

namespace ferrox {

// The downcast handle refers to the surface's own geometry object, so setting its knots changes
// the surface for every holder of it. Only the knot values move; poles, weights and multiplicities
// stay.
bool Algo_Surface::ReparametrizeV(const ModelData_Surface& surface, double first, double last) {
  const Handle(Geom_BSplineSurface) bspline = Handle(Geom_BSplineSurface)::DownCast(surface.Surface());
  if (bspline.IsNull() || !std::isfinite(first) || !std::isfinite(last) || !(first < last)) {
    return false;
  }
  try {
    TColStd_Array1OfReal knots(1, bspline->NbVKnots());
    bspline->VKnots(knots);
    // Keeps the ratios between knots: 0, 1, 4 moved onto [10, 18] become 10, 12, 18.
    BSplCLib::Reparametrize(first, last, knots);
    bspline->SetVKnots(knots);
    return true;
  } catch (const Standard_Failure&) {
    return false;
  }
}

Handle(Geom_Curve) Algo_Surface::MakeCurve(const ModelData_Curve2d& curve, const ModelData_Surface& surface,
                                           double tolerance) {
  if (curve.IsNull() || surface.IsNull()) return nullptr;
  const double first = curve.Curve()->FirstParameter(), last = curve.Curve()->LastParameter();
  // The approximation needs a finite range, which an untrimmed 2D line does not have.
  if (Precision::IsInfinite(first) || Precision::IsInfinite(last) || !(first < last)) return nullptr;
  try {
    Approx_CurveOnSurface approximation(Base_OCCMakeAdaptor::MakeGeom2dAdaptorCurveHandle(curve.Curve(), first, last),
                                        Base_OCCMakeAdaptor::MakeGeomAdaptorSurfaceHandle(surface.Surface()), first,
                                        last, tolerance);
    // At most 100 segments of degree 14; the last argument asks for the curve of space alone,
    // without refitting the 2D curve.
    approximation.Perform(100, 14, GeomAbs_C1, true);
    if (!approximation.IsDone() || !approximation.HasResult()) return nullptr;
    return approximation.Curve3d();
  } catch (const Standard_Failure&) {
    return nullptr;
  }
}

namespace {

// The other p-curve of the edge on the surface, when there is one and it is
// not the same curve as the new one: the edge then lies on a seam.
Handle(Geom2d_Curve) OtherSeamSide(const TopoDS_Edge& edge, const Handle(Geom2d_Curve)& pcurve,
                                   const Handle(Geom_Surface)& surface, double first, double last) {
  double oldFirst = 0.0, oldLast = 0.0;
  // On a seam, OpenCASCADE picks between the two stored p-curves by the edge's orientation, so
  // asking with the edge reversed gives the side opposite to the new one.
  const TopoDS_Edge reversed = TopoDS::Edge(edge.Reversed());
  const Handle(Geom2d_Curve) old = BRep_Tool::CurveOnSurface(reversed, surface, TopLoc_Location(), oldFirst, oldLast);
  if (old.IsNull() || old == pcurve) return nullptr;
  const double middle = 0.5 * (first + last);
  const gp_Pnt2d newMiddle = pcurve->Value(middle), oldMiddle = old->Value(0.5 * (oldFirst + oldLast));
  // Middles are compared in the parameter plane, since both sides of a seam fall on the same
  // points in space. On a cylinder, middles at U = 0 and U = 2 pi are about 6.28 apart, so the old
  // curve is kept as the other side; equal middles mean the new curve simply replaces it.
  return newMiddle.Distance(oldMiddle) > Precision::PConfusion() ? old : Handle(Geom2d_Curve)();
}

}  // namespace

// The ends and the middle are checked before the builder first touches the edge, so a p-curve
// refused there leaves the edge as it was.
bool Algo_Surface::AddPCurve(const TopoDS_Edge& edge, const Handle(Geom2d_Curve)& pcurve,
                             const Handle(Geom_Surface)& surface, std::pair<double, double> tolerances, std::int64_t,
                             bool) {
  if (edge.IsNull() || pcurve.IsNull() || surface.IsNull()) return false;
  const double first = pcurve->FirstParameter(), last = pcurve->LastParameter();
  if (Precision::IsInfinite(first) || Precision::IsInfinite(last) || !(first < last)) return false;
  try {
    TopoDS_Vertex start, end;
    // The vertices at the ends of the edge's parameter range, whatever its
    // orientation: those of the p-curve's first and last parameter.
    TopExp::Vertices(edge, start, end);
    if (start.IsNull() || end.IsNull()) return false;
    const gp_Pnt2d uvStart = pcurve->Value(first), uvEnd = pcurve->Value(last);
    if (surface->Value(uvStart.X(), uvStart.Y()).Distance(BRep_Tool::Pnt(start)) > tolerances.first ||
        surface->Value(uvEnd.X(), uvEnd.Y()).Distance(BRep_Tool::Pnt(end)) > tolerances.first) {
      return false;
    }
    double curveFirst = 0.0, curveLast = 0.0;
    const Handle(Geom_Curve) curve3d = BRep_Tool::Curve(edge, curveFirst, curveLast);
    // An edge without a curve of space, such as a degenerated one at a pole, is checked by its
    // ends alone.
    if (!curve3d.IsNull()) {
      const gp_Pnt2d uvMiddle = pcurve->Value(0.5 * (first + last));
      GeomAPI_ProjectPointOnCurve projection(surface->Value(uvMiddle.X(), uvMiddle.Y()), curve3d, curveFirst,
                                             curveLast);
      // The count comes first because LowerDistance throws when no projection was found.
      if (projection.NbPoints() < 1 || projection.LowerDistance() > tolerances.second) return false;
    }
    // Passing the edge's present tolerance back to UpdateEdge keeps it from growing.
    const double tolerance = BRep_Tool::Tolerance(edge);
    BRep_Builder builder;
    if (const Handle(Geom2d_Curve) other = OtherSeamSide(edge, pcurve, surface, first, last)) {
      // The first p-curve of a seam belongs to the edge's forward orientation.
      if (edge.Orientation() == TopAbs_REVERSED) {
        builder.UpdateEdge(edge, other, pcurve, surface, TopLoc_Location(), tolerance);
      } else {
        builder.UpdateEdge(edge, pcurve, other, surface, TopLoc_Location(), tolerance);
      }
    } else {
      builder.UpdateEdge(edge, pcurve, surface, TopLoc_Location(), tolerance);
    }
    // Must follow UpdateEdge: the range is set on the p-curve stored for this surface, which has
    // to exist by then.
    builder.Range(edge, surface, TopLoc_Location(), first, last);
    return true;
  } catch (const Standard_Failure&) {
    return false;
  }
}

}  // namespace ferrox
