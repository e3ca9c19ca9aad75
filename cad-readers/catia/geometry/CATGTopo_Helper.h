#pragma once

#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>

#include "schema/CATSchema_Entities.h"

namespace ferrox::internal {

// The face driver's edge completion.
class CATGTopo_Helper
{
public:
    // Gives an edge without a curve of space one approximated from its
    // p-curve on the surface (C1, degree 5, within 1e-5), kept only when it
    // lies within 0.001 of the curve on the surface.
    static void Make3dCurveForEdge(const TopoDS_Edge& edge, const Handle(Geom_Surface)& surface);
    // The surface a face on a NURBS surface (past offsets, through their
    // second surface link) is given: the B-spline built (or an offset's
    // basis) cut to the box of its loops' limits, snapped to the knots
    // within 1e-7. Unchanged when the box is the whole surface or leaves
    // it, when a loop has no limits or there is no loop, and for any other
    // surface.
    static Handle(Geom_Surface) TrimNURBSByFaceLimits(const CATSchema_Face& face, const CATSchema_Surface* surface,
                                                      const Handle(Geom_Surface)& built);
};

} // namespace ferrox::internal
