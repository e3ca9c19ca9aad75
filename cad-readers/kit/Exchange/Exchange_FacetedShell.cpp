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
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ferrox {

namespace {

// OpenCASCADE's default tolerance of vertices, edges and faces.
constexpr double kTolerance = 1e-7;

}  // namespace

TopoDS_Shell Exchange_FacetedShell::Make(const ModelData_IndexedTriangleSet& set, const gp_Trsf& transformation) {
  const auto& positions = set.Positions();
  const auto& indices = set.TriangleIndices();
  const std::size_t nodes = set.NumberOfVertices();
  const bool moved = transformation.Form() != gp_Identity;
  const bool mirrored = transformation.IsNegative();
  BRep_Builder builder;
  std::vector<gp_Pnt> points(nodes);
  std::vector<bool> finite(nodes);
  std::vector<TopoDS_Vertex> vertices(nodes);
  for (std::size_t i = 0; i < nodes; ++i) {
    points[i] = gp_Pnt(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
    if (moved) points[i].Transform(transformation);
    finite[i] = std::isfinite(points[i].X()) && std::isfinite(points[i].Y()) && std::isfinite(points[i].Z());
  }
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
    TopoDS_Edge& made = edges[static_cast<std::uint64_t>(low) * nodes + high];
    if (made.IsNull()) {
      const gp_Vec along(points[low], points[high]);
      builder.MakeEdge(made, new Geom_Line(points[low], gp_Dir(along)), kTolerance);
      builder.Add(made, vertex(low).Oriented(TopAbs_FORWARD));
      builder.Add(made, vertex(high).Oriented(TopAbs_REVERSED));
      builder.Range(made, 0.0, along.Magnitude());
    }
    return forward ? made : TopoDS::Edge(made.Reversed());
  };
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  bool any = false;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    std::size_t corner[3] = {indices[t], indices[t + 1], indices[t + 2]};
    if (mirrored) std::swap(corner[1], corner[2]);
    if (corner[0] >= nodes || corner[1] >= nodes || corner[2] >= nodes) continue;
    if (!finite[corner[0]] || !finite[corner[1]] || !finite[corner[2]]) continue;
    const gp_Pnt& a = points[corner[0]];
    const gp_Vec normal = gp_Vec(a, points[corner[1]]).Crossed(gp_Vec(a, points[corner[2]]));
    const double shortest = std::min({a.Distance(points[corner[1]]), a.Distance(points[corner[2]]),
                                      points[corner[1]].Distance(points[corner[2]])});
    // A triangle narrower than the tolerance spans no plane.
    if (!(shortest > kTolerance) || !(normal.Magnitude() > kTolerance * shortest)) continue;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (int k = 0; k < 3; ++k) builder.Add(wire, edge(corner[k], corner[(k + 1) % 3]));
    wire.Closed(true);
    TopoDS_Face face;
    builder.MakeFace(face, new Geom_Plane(gp_Pln(a, gp_Dir(normal))), kTolerance);
    builder.Add(face, wire);
    builder.Add(shell, face);
    any = true;
  }
  if (!any) return {};
  return shell;
}

}  // namespace ferrox
