#pragma once

#include <vector>

#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>

namespace ferrox::internal {

// A surface that fills a face's boundary, for faces whose surface the data
// gives only by its boundary curves (a vertex blend): OpenCASCADE's plate
// filling through the edges, which it meets within the tolerance.
class ACISModelXDEG_Filling {
public:
  // The edges in the order and direction of the face's loop. reversed is
  // set when the surface's normal points against the side about which the
  // loop runs counter-clockwise (the face's outward side), so that the face
  // made on it is reversed. Refuses (ACISModelXDEG_Refusal) what it cannot
  // fill.
  static Handle(Geom_Surface) Fill(const std::vector<TopoDS_Edge>& loop, double tolerance, bool& reversed);
};

}  // namespace ferrox::internal
