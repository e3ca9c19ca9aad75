#pragma once

#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pnt.hxx>

#include <vector>

namespace ferrox {

// A face that the body's mesh leaves without triangles, meshed on its own.
// The mesher leaves a face empty whose wire is open in its parameters: a
// tolerant edge's curve on the face may end apart from the next one's start,
// within their vertex's tolerance in space. A copy of the face whose wires
// are closed there (both ends moved to the point between them) is meshed at
// the body's deflection or, failing that, at the others the body was tried
// at. Its edges are divided anew, so along each edge its outline and the
// polygon of the face beside it may run apart; the strip between the two is
// filled with triangles, so that the mesh closes around the face.
class ModelAlgo_FaceAlone {
 public:
  struct Mesh {
    TopoDS_Face face;          // the meshed copy; null where it got no triangles
    std::vector<gp_Pnt> join;  // the strips' triangles, three corners each
  };

  // `face` is a face of the meshed body, `edgeFaces` the faces of the body's
  // edges.
  static Mesh Make(const TopoDS_Face& face, const TopTools_IndexedDataMapOfShapeListOfShape& edgeFaces,
                   double deflection, double angle);
};

}  // namespace ferrox
