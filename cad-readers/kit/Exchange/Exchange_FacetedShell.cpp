/*
 * Converts triangles into a shell of planar faces in two steps. Collect moves the points, fixes
 * the winding and keeps the triangles that can carry a plane; Make then builds vertices and edges
 * on first use and shares them between faces. Make relies on that filtering, because a direction
 * cannot be made from a zero-length edge or normal. Sharing goes by point index, so equal
 * positions under different indices stay separate.
 */
#include "kit/Exchange/Exchange_FacetedShell.h"

#include <BRep_Builder.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace ferrox {

Exchange_FacetedShell::Facets Exchange_FacetedShell::Collect(const ModelData_IndexedTriangleSet& set,
                                                             const gp_Trsf& transformation) {
  const auto& positions = set.Positions();
  const auto& indices = set.TriangleIndices();
  const std::size_t nodes = set.NumberOfVertices();
  const bool moved = transformation.Form() != gp_Identity;
  const bool mirrored = transformation.IsNegative();
  Facets facets;
  // Every position keeps its slot, even a non-finite or unused one, so the set's indices remain
  // valid for the facets.
  facets.points.resize(nodes);
  std::vector<bool> finite(nodes);
  for (std::size_t i = 0; i < nodes; ++i) {
    gp_Pnt& point = facets.points[i];
    point = gp_Pnt(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
    if (moved) point.Transform(transformation);
    finite[i] = std::isfinite(point.X()) && std::isfinite(point.Y()) && std::isfinite(point.Z());
  }
  const auto& points = facets.points;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    std::array<std::uint32_t, 3> corner{indices[t], indices[t + 1], indices[t + 2]};
    // A mirrored triangle 0, 1, 2 is stored as 0, 2, 1.
    if (mirrored) std::swap(corner[1], corner[2]);
    // The range check must come first, as the finite flags are looked up by these indices.
    if (corner[0] >= nodes || corner[1] >= nodes || corner[2] >= nodes) continue;
    if (!finite[corner[0]] || !finite[corner[1]] || !finite[corner[2]]) continue;
    const gp_Pnt& a = points[corner[0]];
    const gp_Vec normal = gp_Vec(a, points[corner[1]]).Crossed(gp_Vec(a, points[corner[2]]));
    // The cross product's length divided by the shortest side is the height over that side. With a
    // side of 0.001 and a length of 1e-11 the height is 1e-8, below 1e-7, so the triangle goes.
    // Repeated corners give a side of 0 and go too; the negated tests also catch NaN.
    const double shortest = std::min(
        {a.Distance(points[corner[1]]), a.Distance(points[corner[2]]), points[corner[1]].Distance(points[corner[2]])});
    // A triangle narrower than the tolerance spans no plane.
    if (!(shortest > kTolerance) || !(normal.Magnitude() > kTolerance * shortest)) continue;
    facets.triangles.push_back(corner);
  }
  return facets;
}

TopoDS_Shell Exchange_FacetedShell::Make(const Facets& facets) {
  if (facets.triangles.empty()) return {};
  const auto& points = facets.points;
  const std::size_t nodes = points.size();
  BRep_Builder builder;
  std::vector<TopoDS_Vertex> vertices(nodes);
  auto vertex = [&](std::size_t i) -> const TopoDS_Vertex& {
    if (vertices[i].IsNull()) builder.MakeVertex(vertices[i], points[i], kTolerance);
    return vertices[i];
  };
  // Edges by their vertex pair, the lower index first; each runs from its
  // lower to its higher vertex.
  std::unordered_map<std::uint64_t, TopoDS_Edge> edges;
  edges.max_load_factor(1.0f);
  auto edge = [&](std::size_t a, std::size_t b) {
    const bool forward = a < b;
    const std::size_t low = forward ? a : b, high = forward ? b : a;
    // Since high is below nodes, each pair has its own key: with 10 nodes, both 2 to 7 and 7 to 2
    // give 27.
    TopoDS_Edge& made = edges[static_cast<std::uint64_t>(low) * nodes + high];
    if (made.IsNull()) {
      // The line starts at the lower vertex with a unit direction, so its parameter is a length
      // and the range ends at the distance between the points.
      const gp_Vec along(points[low], points[high]);
      builder.MakeEdge(made, new Geom_Line(points[low], gp_Dir(along)), kTolerance);
      builder.Add(made, vertex(low).Oriented(TopAbs_FORWARD));
      builder.Add(made, vertex(high).Oriented(TopAbs_REVERSED));
      builder.Range(made, 0.0, along.Magnitude());
    }
    // The neighbour running the other way gets the same edge reversed, which keeps the two faces
    // joined.
    return forward ? made : TopoDS::Edge(made.Reversed());
  };
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  for (const auto& corner : facets.triangles) {
    const gp_Pnt& a = points[corner[0]];
    // Taken from the stored winding, so the plane's normal agrees with the direction in which the
    // wire runs.
    const gp_Vec normal = gp_Vec(a, points[corner[1]]).Crossed(gp_Vec(a, points[corner[2]]));
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (int k = 0; k < 3; ++k) builder.Add(wire, edge(corner[k], corner[(k + 1) % 3]));
    wire.Closed(true);
    TopoDS_Face face;
    builder.MakeFace(face, new Geom_Plane(gp_Pln(a, gp_Dir(normal))), kTolerance);
    builder.Add(face, wire);
    builder.Add(shell, face);
  }
  return shell;
}

}  // namespace ferrox
