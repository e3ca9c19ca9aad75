/*
 * Gives an edge that runs along an iso line of a curved elementary surface the exact circle or
 * line of that surface in place of a curve of another kind. MakeExact visits the edges, and Decide
 * gathers an edge's new curve and p-curves in an ExactCurves before anything is written, so a
 * refused edge stays as it was. IsoCurve supplies the curve from the one non-planar face, and
 * planar neighbours get its projection. The curve and its p-curves share one parameter, which lets
 * MakeExact set the edge's range and flags without recomputing them.
 */
#include "geometry/CATGTopo_IsoEdges.h"

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dAPI_ProjectPointOnCurve.hxx>
#include <Geom2d_Line.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomProjLib.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ElementarySurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ferrox::internal {
namespace {

constexpr int Samples = 16;

// The surface of a face without location, or null.
Handle(Geom_Surface) UnlocatedSurface(const TopoDS_Face& face)
{
    // The new curves are compared and stored without any transformation, so a face with a location
    // gives null here and Decide then refuses the edge.
    TopLoc_Location location;
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, location);
    return location.IsIdentity() ? surface : Handle(Geom_Surface)();
}

// An edge's new curves, decided before anything is changed.
struct ExactCurves
{
    // The range always grows, first below last, and every p-curve gives at t the image of the
    // curve's point at t.
    Handle(Geom_Curve) curve;
    double first = 0.0;
    double last = 0.0;
    std::vector<std::pair<TopoDS_Face, Handle(Geom2d_Curve)>> pcurves;
};

// The iso curve of the analytic face along the edge's segment, as a curve
// whose parameter grows from the edge's first vertex to its last.
bool IsoCurve(const TopoDS_Edge& edge, const TopoDS_Face& face, const Handle(Geom_Surface)& surface, ExactCurves& exact)
{
    double t0 = 0.0;
    double t1 = 0.0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, t0, t1);
    // Written as !(t1 > t0) so that a NaN bound is refused along with an empty or backward range.
    if (pcurve.IsNull() || !(t1 > t0) || Precision::IsInfinite(t0) || Precision::IsInfinite(t1)) {
        return false;
    }
    const gp_Pnt2d a = pcurve->Value(t0);
    const gp_Pnt2d b = pcurve->Value(t1);
    const bool alongU = std::abs(b.Y() - a.Y()) <= Precision::PConfusion() && std::abs(b.X() - a.X()) > 1e-7;
    const bool alongV = std::abs(b.X() - a.X()) <= Precision::PConfusion() && std::abs(b.Y() - a.Y()) > 1e-7;
    // The two flags cannot both be true, so equality means neither is: the segment is slanted, or
    // its ends practically coincide in the parameters.
    if (alongU == alongV) {
        return false;
    }
    // A straight segment: every point on the chord between its ends (a
    // curve in the parameters that only ends on one iso line is none).
    for (int k = 1; k < Samples; ++k) {
        // Points are compared at equal fractions, so the p-curve must also run at even speed: at k
        // = 8 it has to be at the middle of the chord.
        const double s = static_cast<double>(k) / Samples;
        const gp_Pnt2d p = pcurve->Value(t0 + s * (t1 - t0));
        const gp_Pnt2d q(a.X() + s * (b.X() - a.X()), a.Y() + s * (b.Y() - a.Y()));
        if (p.Distance(q) > Precision::PConfusion()) {
            return false;
        }
    }
    const Handle(Geom_Curve) iso = alongU ? surface->VIso(a.Y()) : surface->UIso(a.X());
    if (iso.IsNull() || !(iso->IsKind(STANDARD_TYPE(Geom_Circle)) || iso->IsKind(STANDARD_TYPE(Geom_Line)))) {
        return false;
    }
    // An iso curve's parameter is the surface coordinate left free, so the ends of the p-curve
    // give its range directly.
    const double from = alongU ? a.X() : a.Y();
    const double to = alongU ? b.X() : b.Y();
    const double fixed = alongU ? a.Y() : a.X();
    gp_Pnt2d origin = alongU ? gp_Pnt2d(0.0, fixed) : gp_Pnt2d(fixed, 0.0);
    gp_Dir2d direction = alongU ? gp_Dir2d(1.0, 0.0) : gp_Dir2d(0.0, 1.0);
    exact.curve = iso;
    exact.first = from;
    exact.last = to;
    if (to < from) {
        // The reversed curve's parameter grows from the first vertex; on
        // the face the iso line then runs back from where that parameter
        // is zero.
        exact.curve = iso->Reversed();
        // For a circle run from u = 3 to u = 1, ReversedParameter is 2 pi - u: the range becomes
        // about [3.283, 5.283] and zero is 6.283. The p-curve's u = 6.283 - t then gives 3 at the
        // start and 1 at the end.
        exact.first = iso->ReversedParameter(from);
        exact.last = iso->ReversedParameter(to);
        const double zero = iso->ReversedParameter(0.0);
        origin = alongU ? gp_Pnt2d(zero, fixed) : gp_Pnt2d(fixed, zero);
        direction.Reverse();
    }
    exact.pcurves.emplace_back(face, new Geom2d_Line(origin, direction));
    return true;
}

// Whether the old curve over [t0, t1] lies on the new one within the
// tolerance (the old curves' parameters need not follow the new ones).
template <typename Projector, typename CurveA, typename CurveB>
bool Within(const CurveA& fresh, double first, double last, const CurveB& old, double t0, double t1,
            double tolerance)
{
    // Projection is limited to [first, last], and finding no foot there counts as a miss. For
    // plane p-curves the distance is measured in the plane's parameters, which are lengths, so the
    // edge's tolerance applies unchanged.
    for (int k = 0; k <= Samples; ++k) {
        Projector projector(old->Value(t0 + (t1 - t0) * k / Samples), fresh, first, last);
        if (projector.NbPoints() == 0 || projector.LowerDistance() > tolerance) {
            return false;
        }
    }
    return true;
}

// The exact curves of one edge, or false when it keeps its own.
bool Decide(const TopoDS_Edge& edge, const TopTools_ListOfShape& faces, ExactCurves& exact)
{
    if (BRep_Tool::Degenerated(edge) || !edge.Location().IsIdentity() || faces.IsEmpty()) {
        return false;
    }
    double t0 = 0.0;
    double t1 = 0.0;
    const Handle(Geom_Curve) old = BRep_Tool::Curve(edge, t0, t1);
    // Circles and lines are left alone, so running again over the same shape does not touch edges
    // already converted.
    if (old.IsNull() || old->IsKind(STANDARD_TYPE(Geom_Circle)) || old->IsKind(STANDARD_TYPE(Geom_Line))) {
        return false;
    }
    std::vector<TopoDS_Face> planes;
    TopoDS_Face analytic;
    Handle(Geom_Surface) analyticSurface;
    for (TopTools_ListIteratorOfListOfShape it(faces); it.More(); it.Next()) {
        const TopoDS_Face& face = TopoDS::Face(it.Value());
        const Handle(Geom_Surface) surface = UnlocatedSurface(face);
        // One unsuitable face refuses the whole edge, since all its p-curves must follow the new
        // parameter. A seam would need two p-curves on its face, and ExactCurves carries one.
        if (surface.IsNull() || BRep_Tool::IsClosed(edge, face) ||
            !surface->IsKind(STANDARD_TYPE(Geom_ElementarySurface))) {
            return false;
        }
        // The first non-planar face becomes the source of the curve; a second one falls through to
        // the refusal. A cylinder meeting a plane passes, two cylinders do not.
        if (analytic.IsNull() && !surface->IsKind(STANDARD_TYPE(Geom_Plane))) {
            analytic = face;
            analyticSurface = surface;
        } else if (surface->IsKind(STANDARD_TYPE(Geom_Plane))) {
            planes.push_back(face);
        } else {
            return false;
        }
    }
    if (analytic.IsNull() || !IsoCurve(edge, analytic, analyticSurface, exact)) {
        return false;
    }
    const double tolerance = BRep_Tool::Tolerance(edge);
    TopoDS_Vertex start;
    TopoDS_Vertex end;
    TopExp::Vertices(edge, start, end);
    // Each end is held to its own vertex's tolerance, because the vertices are neither moved nor
    // loosened afterwards. On a closed edge both ends must reach the same vertex.
    if (start.IsNull() || end.IsNull() ||
        BRep_Tool::Pnt(start).Distance(exact.curve->Value(exact.first)) > BRep_Tool::Tolerance(start) ||
        BRep_Tool::Pnt(end).Distance(exact.curve->Value(exact.last)) > BRep_Tool::Tolerance(end)) {
        return false;
    }
    if (!Within<GeomAPI_ProjectPointOnCurve>(exact.curve, exact.first, exact.last, old, t0, t1, tolerance)) {
        return false;
    }
    for (const TopoDS_Face& plane : planes) {
        const Handle(Geom_Surface) surface = UnlocatedSurface(plane);
        const Handle(Geom2d_Curve) projected = GeomProjLib::Curve2d(exact.curve, exact.first, exact.last, surface);
        double p0 = 0.0;
        double p1 = 0.0;
        const Handle(Geom2d_Curve) own = BRep_Tool::CurveOnSurface(edge, plane, p0, p1);
        if (projected.IsNull() || own.IsNull() ||
            !Within<Geom2dAPI_ProjectPointOnCurve>(projected, exact.first, exact.last, own, p0, p1, tolerance)) {
            return false;
        }
        // The projection must keep the parameter: the curve and its image
        // agree point by point.
        for (int k = 0; k <= Samples; ++k) {
            const double t = exact.first + (exact.last - exact.first) * k / Samples;
            const gp_Pnt2d uv = projected->Value(t);
            if (surface->Value(uv.X(), uv.Y()).Distance(exact.curve->Value(t)) > Precision::Confusion()) {
                return false;
            }
        }
        exact.pcurves.emplace_back(plane, projected);
    }
    return true;
}

} // namespace

int CATGTopo_IsoEdges::MakeExact(const TopoDS_Shape& shape)
{
    if (shape.IsNull()) {
        return 0;
    }
    // Keys ignore orientation, so an edge shared by two faces is handled once with both faces in
    // its list. Indices start at 1.
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndUniqueAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    int made = 0;
    BRep_Builder builder;
    for (int i = 1; i <= edgeFaces.Extent(); ++i) {
        // The copy shares its underlying edge with the shape, so the updates below change the
        // shape passed in, and any other shape using that edge.
        const TopoDS_Edge edge = TopoDS::Edge(edgeFaces.FindKey(i).Oriented(TopAbs_FORWARD));
        ExactCurves exact;
        try {
            if (!Decide(edge, edgeFaces(i), exact)) {
                continue;
            }
        } catch (const Standard_Failure&) {
            // Decide has only filled the local ExactCurves, so an OpenCASCADE exception in it
            // costs nothing but this edge's conversion.
            continue;
        }
        const double tolerance = BRep_Tool::Tolerance(edge);
        builder.UpdateEdge(edge, exact.curve, TopLoc_Location(), tolerance);
        for (const auto& [face, pcurve] : exact.pcurves) {
            builder.UpdateEdge(edge, pcurve, face, tolerance);
        }
        // Range sets the bounds on the curve and on all p-curves the edge holds, so it must follow
        // the updates that attach them.
        builder.Range(edge, exact.first, exact.last);
        builder.SameRange(edge, true);
        // The flag is only declared here, not computed: it rests on the p-curve built by IsoCurve
        // and on the point-by-point check of each plane in Decide.
        builder.SameParameter(edge, true);
        ++made;
    }
    return made;
}

} // namespace ferrox::internal
