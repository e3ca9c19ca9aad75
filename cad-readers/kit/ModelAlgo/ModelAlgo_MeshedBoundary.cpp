/*
 * Decides whether a face without triangles can be missing from a body's mesh and leave no hole.
 * EdgeFaces builds the edge-to-faces map, and EnclosesNothing uses it to find, for each edge of
 * the face, the polygon that a neighbour's mesh holds. The segments of those polygons are counted
 * by their end points, and even counts mean the neighbours already meet one another. The body must
 * be meshed first, since nothing here creates a triangulation.
 */
#include "kit/ModelAlgo/ModelAlgo_MeshedBoundary.h"

#include <BRep_Tool.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>

#include <array>
#include <map>
#include <utility>

namespace ferrox {

namespace {

using Point = std::array<double, 3>;

// The polygon of the edge on the first other face of it that has a mesh,
// as points; empty where there is none.
std::vector<Point> PolygonBeside(const TopoDS_Edge& edge, const TopoDS_Face& face,
                                 const TopTools_IndexedDataMapOfShapeListOfShape& edgeFaces) {
  const TopTools_ListOfShape* faces = edgeFaces.Seek(edge);
  if (faces == nullptr) return {};
  for (TopTools_ListIteratorOfListOfShape it(*faces); it.More(); it.Next()) {
    if (it.Value().IsSame(face)) continue;
    TopLoc_Location location;
    const Handle(Poly_Triangulation)& mesh = BRep_Tool::Triangulation(TopoDS::Face(it.Value()), location);
    if (mesh.IsNull()) continue;
    // The polygon's node numbers index this one triangulation, so the lookup takes the same mesh
    // and location that the neighbour gave.
    const Handle(Poly_PolygonOnTriangulation) polygon = BRep_Tool::PolygonOnTriangulation(edge, mesh, location);
    if (polygon.IsNull()) continue;
    std::vector<Point> points;
    const TColStd_Array1OfInteger& nodes = polygon->Nodes();
    for (int i = nodes.Lower(); i <= nodes.Upper(); ++i) {
      // One node number out of range discards the whole polygon; the caller reads the empty result
      // as an edge that is not meshed.
      if (nodes(i) < 1 || nodes(i) > mesh->NbNodes()) return {};
      const gp_Pnt p = mesh->Node(nodes(i)).Transformed(location.Transformation());
      points.push_back({p.X(), p.Y(), p.Z()});
    }
    return points;
  }
  return {};
}

}  // namespace

bool ModelAlgo_MeshedBoundary::HasTriangles(const TopoDS_Face& face) {
  TopLoc_Location location;
  const Handle(Poly_Triangulation)& mesh = BRep_Tool::Triangulation(face, location);
  return !mesh.IsNull() && mesh->NbTriangles() > 0;
}

TopTools_IndexedDataMapOfShapeListOfShape ModelAlgo_MeshedBoundary::EdgeFaces(const TopoDS_Shape& body) {
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndUniqueAncestors(body, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  return edgeFaces;
}

bool ModelAlgo_MeshedBoundary::EnclosesNothing(const TopoDS_Face& face,
                                               const TopTools_IndexedDataMapOfShapeListOfShape& edgeFaces) {
  // Keys hold exact coordinates with the smaller point first, so the direction of a polygon does
  // not matter. Two edges both meshed as A-B give one key with count 2 and pass; if one of them
  // runs A-M-B instead, three keys have count 1 and the answer is false.
  std::map<std::pair<Point, Point>, int> segments;
  bool any = false;
  for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
    // A degenerated edge has no length in space, so it adds no segment and must not fail the test
    // below.
    if (BRep_Tool::Degenerated(edge)) continue;
    const std::vector<Point> points = PolygonBeside(edge, face, edgeFaces);
    if (points.size() < 2) return false;
    for (std::size_t i = 1; i < points.size(); ++i) {
      const Point& a = points[i - 1];
      const Point& b = points[i];
      ++segments[a < b ? std::make_pair(a, b) : std::make_pair(b, a)];
      any = true;
    }
  }
  // A face with no edges, or with degenerated ones alone, has shown no pairing, so it does not
  // count as closed.
  if (!any) return false;
  for (const auto& [segment, count] : segments) {
    if (count % 2 != 0) return false;
  }
  return true;
}

}  // namespace ferrox
