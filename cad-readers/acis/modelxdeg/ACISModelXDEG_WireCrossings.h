#pragma once

#include <TopoDS_Shape.hxx>

namespace ferrox::internal {

// Whether a body's loops may need the repair's mending of crossing edges.
// The repair checks every edge of every loop for a curve on the face that
// crosses itself, and every two edges that follow each other in a loop for
// curves that cross away from their common vertex, one face after another;
// for bodies of many curved faces those checks are a third of the repair,
// and on bodies read from ACIS data they find nothing. The same checks run
// here first, one task per face on all cores, on the curves the faces carry
// once their edges are projected: where none finds a crossing, the repair
// is told to skip them. Any doubt counts as a crossing, so the repair then
// runs them as before: an edge without its curve on a face (the repair adds
// it and checks it after), two edges of a loop that do not meet at a vertex
// (the repair orders the loop first), a check that fails, or a face that
// cannot be analysed.
class ACISModelXDEG_WireCrossings {
public:
  static bool Found(const TopoDS_Shape& shape, double precision);
};

}  // namespace ferrox::internal
