#pragma once

#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <vector>

namespace ferrox {

// Thin cracks that OpenCASCADE's mesher leaves in a closed body's mesh. Where
// two edges of one face run within the deflection of each other (the tip of
// a face between two circles that touch from inside), their polygons cross
// and the mesher leaves the tip out: the faces on both sides keep their
// edges' polygons, and a crack opens between them. A crack is a loop of
// triangle sides each used by one triangle only, of at most a few sides,
// none on an edge of the body that bounds a single face, and at most the
// deflection wide (twice its area over its length); it is closed with a fan
// of triangles, turned as the triangles around it are.
class ModelAlgo_MeshCracks {
public:
  static constexpr std::size_t kMaxSides = 16;

  // The triangles that close the cracks of the meshed body (the positions of
  // its triangulations, located), three corners each.
  static std::vector<gp_Pnt> Close(const TopoDS_Shape& meshed, double deflection);
};

}  // namespace ferrox
