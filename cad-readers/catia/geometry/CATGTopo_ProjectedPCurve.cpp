/*
 * Builds a curve in a surface's parameters by letting ShapeFix_Edge add it to a throwaway copy of
 * the edge, then reads the curve back and trims it. A Standard_Failure thrown on the way ends like
 * the other failures, in an empty handle.
 */
#include "geometry/CATGTopo_ProjectedPCurve.h"

#include <BRep_Tool.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <ShapeFix_Edge.hxx>
#include <Standard_Failure.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>

#include <cmath>

namespace ferrox::internal {

Handle(Geom2d_Curve) CATGTopo_ProjectedPCurve(const TopoDS_Edge& edge, const Handle(Geom_Surface)& surface,
                                              double precision)
{
    double first = 0.0;
    double last = 0.0;
    // A degenerated edge has no extent in space to project, so it leaves before a copy is made.
    if (BRep_Tool::Degenerated(edge) || BRep_Tool::Curve(edge, first, last).IsNull()) {
        return {};
    }
    try {
        // The projection is made on a copy that shares the curve of space
        // only, so the edge, which other faces use too, keeps its curves.
        const TopoDS_Edge copy = TopoDS::Edge(edge.EmptyCopied());
        const Handle(ShapeAnalysis_Surface) analysis = new ShapeAnalysis_Surface(surface);
        const Handle(ShapeFix_Edge) fix = new ShapeFix_Edge();
        if (!fix->FixAddPCurve(copy, surface, TopLoc_Location(), false, analysis, precision) ||
            fix->Status(ShapeExtend_FAIL)) {
            return {};
        }
        const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(copy, surface, TopLoc_Location(), first, last);
        // first and last now hold the range on the new curve. Geom2d_TrimmedCurve throws on equal
        // bounds, and on a periodic curve it would wrap a reversed range around the period.
        if (curve.IsNull() || !std::isfinite(first) || !std::isfinite(last) || !(first < last)) {
            return {};
        }
        return new Geom2d_TrimmedCurve(curve, first, last);
    } catch (const Standard_Failure&) {
        return {};
    }
}

} // namespace ferrox::internal
