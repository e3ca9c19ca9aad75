#pragma once

#include <TopoDS_Shape.hxx>

namespace ferrox::internal {

// Exact curves for the edges that run along an iso line of an analytic
// surface. The file gives such an edge only its curves on its faces: a
// straight segment in the parameters of the analytic face (a torus's or a
// cylinder's boundary circle, a cone's ruling) and, on a plane beside it,
// often a polynomial approximation of the circle. The curve of space built
// from them is an approximation too, within 1e-5. Where two wires of a plane
// touch by design (a hole tangent to the outer boundary at a shared vertex),
// those approximations cross each other a few micrometres from the vertex:
// valid within the edges' tolerances, but a reader of a STEP file, which
// carries no tolerance, finds the crossing and cuts the wires there.
class CATGTopo_IsoEdges
{
public:
    // Gives every edge of the shape whose curve on an elementary surface
    // (plane, cylinder, cone, sphere, torus) is a straight segment along u
    // or v, and whose other faces are planes, the surface's iso curve (a
    // circle or a line) as its curve of space, the iso line as its curve on
    // that face and the exact projections on the planes, all on the iso
    // curve's own parameters. An edge is left as it was when it is a seam,
    // is located, its curve in the parameters is no straight segment, or when
    // an old curve or a vertex would lie farther from the new curves than
    // its tolerance. The shape
    // is changed in place; returns how many edges were given exact curves.
    static int MakeExact(const TopoDS_Shape& shape);
};

} // namespace ferrox::internal
