/*
 * Finds circular edges of different wires of a plane face that touch, and records their
 * replacement by pieces that meet at a shared vertex. Split works in two passes: the first
 * collects every cut over all faces, the second cuts each edge once at all its points. CircleOf,
 * Touch and Inside are the tests of the first pass, and a pair has to pass all of them to count.
 */
#include "kit/Algo/Algo_TangentCircles.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ElCLib.hxx>
#include <Geom_Circle.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <ShapeBuild_Edge.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace ferrox {
namespace {

// An edge with its circle in space and its parameter range in radians, where last is greater than
// first. The wire number is the position within the face and serves only to tell wires apart.
struct CircularEdge {
  TopoDS_Edge edge;  // forward
  int wire = 0;
  gp_Circ circle;
  double first = 0.0;
  double last = 0.0;
};

// The edge's circle in space, or false when its curve is none.
bool CircleOf(const TopoDS_Edge& edge, gp_Circ& circle, double& first, double& last) {
  TopLoc_Location location;
  Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, location, first, last);
  // A trimmed curve shares the parameters of its basis curve, so first and last stay valid while
  // the trims are peeled off.
  while (!curve.IsNull() && curve->IsKind(STANDARD_TYPE(Geom_TrimmedCurve))) {
    curve = Handle(Geom_TrimmedCurve)::DownCast(curve)->BasisCurve();
  }
  const Handle(Geom_Circle) geometry = Handle(Geom_Circle)::DownCast(curve);
  if (geometry.IsNull() || !(last > first)) return false;
  // The curve was fetched without the edge's location, which is applied here so that circles of
  // differently placed edges can be compared.
  circle = geometry->Circ().Transformed(location.Transformation());
  return true;
}

// The point where two coplanar circles touch, from outside or inside, when
// they do within the tolerance.
bool Touch(const gp_Circ& a, const gp_Circ& b, double tolerance, gp_Pnt& point) {
  // Opposite axis directions count as parallel too, so the sense of the circles does not matter.
  if (!a.Axis().IsParallel(b.Axis(), 1e-9)) return false;
  const gp_Vec between(a.Location(), b.Location());
  if (std::abs(between.Dot(gp_Vec(a.Axis().Direction()))) > tolerance) return false;
  const double distance = between.Magnitude();
  // Concentric circles have no direction between centres, and the division below would break down.
  if (distance <= tolerance) return false;
  const gp_Vec towards = between / distance;
  // Radii 5 and 3 with centres 8 apart touch from outside, 5 from the centre of a.
  if (std::abs(distance - (a.Radius() + b.Radius())) <= tolerance) {
    point = a.Location().Translated(towards * a.Radius());
    return true;
  }
  // Radii 10 and 4 with centres 6 apart touch from inside, 10 from the larger centre.
  if (std::abs(distance - std::abs(a.Radius() - b.Radius())) <= tolerance) {
    // The smaller circle lies inside the larger one and touches it on the
    // side away from the larger one's centre.
    const gp_Circ& larger = a.Radius() >= b.Radius() ? a : b;
    // The vector runs from a to b, so it is turned round when b is the larger circle.
    const double sign = a.Radius() >= b.Radius() ? 1.0 : -1.0;
    point = larger.Location().Translated(towards * (sign * larger.Radius()));
    return true;
  }
  return false;
}

// The parameter of the point on the edge, strictly inside its range and
// farther than the tolerance from both ends, or false.
bool Inside(const CircularEdge& edge, const gp_Pnt& point, double tolerance, double& parameter) {
  // Brings the angle into the turn that starts at the edge's first parameter: on an arc from 3 to
  // 7, a point at 0.5 becomes about 6.78 and is found inside.
  parameter = ElCLib::InPeriod(ElCLib::Parameter(edge.circle, point), edge.first, edge.first + 2 * M_PI);
  // Turns a length into an angle: 0.001 on a radius of 10 is 0.0001 radians. Without this margin a
  // cut beside an existing vertex would leave a tiny edge.
  const double margin = tolerance / edge.circle.Radius();
  return parameter > edge.first + margin && parameter < edge.last - margin;
}

}  // namespace

int Algo_TangentCircles::Split(const TopoDS_Shape& shape, const Handle(ShapeBuild_ReShape)& context) {
  if (shape.IsNull() || context.IsNull()) return 0;
  // For each edge, the parameters where it is cut and the vertices there.
  std::map<const TopoDS_TShape*, std::pair<TopoDS_Edge, std::vector<std::pair<double, TopoDS_Vertex>>>> cuts;
  int touches = 0;
  BRep_Builder builder;
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  for (int f = 1; f <= faces.Extent(); ++f) {
    const TopoDS_Face& face = TopoDS::Face(faces(f));
    if (BRepAdaptor_Surface(face, false).GetType() != GeomAbs_Plane) continue;
    std::vector<CircularEdge> circles;
    int wire = 0;
    for (TopoDS_Iterator wires(face); wires.More(); wires.Next(), ++wire) {
      for (TopExp_Explorer edges(wires.Value(), TopAbs_EDGE); edges.More(); edges.Next()) {
        CircularEdge circular;
        circular.edge = TopoDS::Edge(edges.Current().Oriented(TopAbs_FORWARD));
        circular.wire = wire;
        if (CircleOf(circular.edge, circular.circle, circular.first, circular.last)) circles.push_back(circular);
      }
    }
    if (wire < 2) continue;
    for (std::size_t i = 0; i < circles.size(); ++i) {
      for (std::size_t j = i + 1; j < circles.size(); ++j) {
        const CircularEdge& a = circles[i];
        const CircularEdge& b = circles[j];
        if (a.wire == b.wire || a.edge.IsSame(b.edge)) continue;
        const double tolerance = BRep_Tool::Tolerance(a.edge) + BRep_Tool::Tolerance(b.edge);
        gp_Pnt point;
        double onA = 0.0;
        double onB = 0.0;
        // The order matters: Touch sets the point that both Inside calls read.
        if (!Touch(a.circle, b.circle, tolerance, point) || !Inside(a, point, tolerance, onA) ||
            !Inside(b, point, tolerance, onB)) {
          continue;
        }
        TopoDS_Vertex vertex;
        builder.MakeVertex(vertex, point, tolerance);
        // Keyed by the underlying TShape, so an edge that touches several circles gathers all its
        // cuts in one entry.
        auto& cutA = cuts[a.edge.TShape().get()];
        cutA.first = a.edge;
        cutA.second.emplace_back(onA, vertex);
        auto& cutB = cuts[b.edge.TShape().get()];
        cutB.first = b.edge;
        cutB.second.emplace_back(onB, vertex);
        ++touches;
      }
    }
  }
  ShapeBuild_Edge copier;
  for (auto& [key, cut] : cuts) {
    auto& [edge, points] = cut;
    // The pieces are built in one sweep, which needs rising parameters; vertices have no order, so
    // only the parameters are compared.
    std::sort(points.begin(), points.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    double first = 0.0;
    double last = 0.0;
    BRep_Tool::Range(edge, first, last);
    TopoDS_Wire split;
    builder.MakeWire(split);
    TopoDS_Vertex from = TopExp::FirstVertex(edge);
    double start = first;
    // One step more than there are cuts: a range of 0 to 6 cut at 1 and 4 gives 0 to 1, 1 to 4 and
    // 4 to 6.
    for (std::size_t k = 0; k <= points.size(); ++k) {
      const bool end = k == points.size();
      const TopoDS_Vertex to = end ? TopExp::LastVertex(edge) : points[k].second;
      const double stop = end ? last : points[k].first;
      const TopoDS_Edge segment = copier.CopyReplaceVertices(edge, from, to);
      // The copy still has the whole edge's range, so it is narrowed to this piece.
      builder.Range(segment, start, stop);
      builder.Add(split, segment);
      from = to;
      start = stop;
    }
    context->Replace(edge, split);
  }
  return touches;
}

}  // namespace ferrox
