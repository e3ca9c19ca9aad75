#pragma once

#include <TopoDS_Shape.hxx>

namespace ferrox::internal {

// The curves of a body's edges on its faces' surfaces, computed before the
// repair and on all cores. ACIS data gives most edges their curves in space
// only (the stored p-curves it has are put on with the faces), so the repair
// would project every other edge onto every curved face it bounds,
// one face after another: for bodies of many B-spline faces that projection
// is most of the conversion. Each face is one task; it projects its edges
// as the repair does (ShapeFix_Edge::FixAddPCurve, in the order of the
// face's loops, with a surface analysis of its own), onto copies of the
// edges, so that tasks share no shape they write. The curves found are then
// added to the edges one face after another, so the result does not depend
// on the number of threads; the repair finds them present and keeps them.
// Left to the repair: planar faces (their curves follow from the plane),
// degenerate edges, edges used more than once by one face (seams) and any
// edge whose projection fails.
class ACISModelXDEG_PCurves {
public:
  // Adds the curves to the shape's edges in place; returns the number of
  // edge uses given a curve.
  static int Project(const TopoDS_Shape& shape, double precision);
};

}  // namespace ferrox::internal
