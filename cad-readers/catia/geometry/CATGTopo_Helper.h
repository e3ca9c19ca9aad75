#pragma once

#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>

namespace ferrox::internal {

// The face driver's edge completion.
class CATGTopo_Helper
{
public:
    // Gives an edge without a curve of space one approximated from its
    // p-curve on the surface (C1, degree 5, within 1e-5), kept only when it
    // lies within 0.001 of the curve on the surface.
    static void Make3dCurveForEdge(const TopoDS_Edge& edge, const Handle(Geom_Surface)& surface);
};

} // namespace ferrox::internal
