#pragma once

#include <ShapeBuild_ReShape.hxx>
#include <TopoDS_Shape.hxx>

namespace ferrox {

// Circles of one plane's wires that touch each other at one point, as holes
// drawn tangent to each other or to an outer circle are. The shape check
// refuses two wires that meet without a common vertex, so each pair of
// circular edges of different wires of a plane that touch inside both edges
// is split there, and the two halves of each share one new vertex. Only
// circles are compared, pair by pair within a face, so the work is bounded by
// the square of a face's circular edges; crossing wires and every other
// curve are left to the repair's own checks.
class Algo_TangentCircles {
public:
  // Records in the context, for every circular edge that touches another
  // wire's circle of a plane face, the wire of the edges it is split into;
  // returns how many touching points were found. The shape itself is not
  // changed: apply the context to it.
  static int Split(const TopoDS_Shape& shape, const Handle(ShapeBuild_ReShape)& context);
};

}  // namespace ferrox
