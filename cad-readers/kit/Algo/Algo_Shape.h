#pragma once

#include <BRepTools_ReShape.hxx>
#include <TopoDS_Shape.hxx>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// Repair of shapes built from a file.
class FERROX_EXPORT Algo_Shape {
public:
  // The shape repaired by ShapeFix_Shape at the tolerance (gaps between
  // edges closed, missing p-curves and wires fixed; wires of one face that
  // cross or touch each other are left to a search of circles alone: a
  // plane's circles of different wires that touch are split there at one
  // common vertex, see Algo_TangentCircles), with its own reshape
  // context; every sub-shape (solid down to vertex) that the repair changed
  // or removed is recorded in the caller's history, when one is given. When
  // the repair fails, the shape comes back unchanged, with a warning, and
  // nothing is recorded.
  static TopoDS_Shape FixShape(const TopoDS_Shape& shape, double tolerance, const Handle(BRepTools_ReShape)& history);
};

}  // namespace ferrox
