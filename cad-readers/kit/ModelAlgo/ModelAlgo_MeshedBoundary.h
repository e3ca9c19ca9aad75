#pragma once

#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

namespace ferrox {

// The boundary of a face as the meshes of the faces beside it give it.
class ModelAlgo_MeshedBoundary {
public:
  // The faces of each edge of the meshed body.
  static TopTools_IndexedDataMapOfShapeListOfShape EdgeFaces(const TopoDS_Shape& body);

  // Whether the mesher gave the face at least one triangle.
  static bool HasTriangles(const TopoDS_Face& face);

  // Whether a face that got no triangles leaves the body's mesh without a
  // hole: every edge of it is meshed on another face of the body, and the
  // segments of those polygons pair up, each between the same two points
  // twice. So it is for a sliver face between two edges that join the same
  // two vertices within their tolerances, which the neighbours' meshes
  // close on their own.
  static bool EnclosesNothing(const TopoDS_Face& face, const TopTools_IndexedDataMapOfShapeListOfShape& edgeFaces);
};

}  // namespace ferrox
