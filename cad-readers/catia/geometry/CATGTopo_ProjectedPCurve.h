#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>

namespace ferrox::internal {

// The curve of an edge on a face's surface when the file's own curve cannot
// be built: the edge's curve of space projected onto the surface, as the
// shape repair would add it, trimmed to the edge's range and in the
// surface's own parameters. Returns an empty handle when the edge has no
// curve of space or the projection fails; the edge is not changed.
Handle(Geom2d_Curve) CATGTopo_ProjectedPCurve(const TopoDS_Edge& edge, const Handle(Geom_Surface)& surface,
                                              double precision);

} // namespace ferrox::internal
