#include "kit/ModelAlgo/ModelAlgo_FaceAlone.h"
#include "kit/ModelAlgo/ModelAlgo_MeshedBoundary.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_Surface.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <set>
#include <utility>

namespace ferrox {

namespace {

constexpr double kDeflections[] = {1.0, 0.8, 1.25, 0.5, 2.0};

// Moves the ends of consecutive curves of each wire of `face` that lie apart
// in its parameters, but within their vertex's tolerance in space, to the
// point between them. Seams and degenerated edges are kept as they are.
void CloseWires(const TopoDS_Face& face) {
  const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
  if (surface.IsNull()) return;
  BRep_Builder builder;
  for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More(); wires.Next()) {
    std::vector<TopoDS_Edge> edges;
    for (BRepTools_WireExplorer it(TopoDS::Wire(wires.Current()), face); it.More(); it.Next()) {
      edges.push_back(it.Current());
    }
    if (edges.size() < 2) continue;
    std::vector<Handle(Geom2d_BSplineCurve)> curves(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (BRep_Tool::IsClosed(edges[i], face) || BRep_Tool::Degenerated(edges[i])) continue;
      double first = 0, last = 0;
      const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edges[i], face, first, last);
      if (curve.IsNull()) continue;
      curves[i] = Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(curve, first, last));
    }
    bool moved = false;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const std::size_t j = (i + 1) % edges.size();
      if (curves[i].IsNull() || curves[j].IsNull()) continue;
      const bool iForward = edges[i].Orientation() != TopAbs_REVERSED;
      const bool jForward = edges[j].Orientation() != TopAbs_REVERSED;
      // A clamped B-spline passes through its end poles.
      const int iPole = iForward ? curves[i]->NbPoles() : 1;
      const int jPole = jForward ? 1 : curves[j]->NbPoles();
      const gp_Pnt2d end = curves[i]->Pole(iPole), start = curves[j]->Pole(jPole);
      if (end.Distance(start) < Precision::PConfusion()) continue;
      const TopoDS_Vertex vertex = iForward ? TopExp::LastVertex(edges[i]) : TopExp::FirstVertex(edges[i]);
      if (surface->Value(end.X(), end.Y()).Distance(surface->Value(start.X(), start.Y())) >
          BRep_Tool::Tolerance(vertex)) {
        continue;
      }
      const gp_Pnt2d middle((end.XY() + start.XY()) / 2);
      curves[i]->SetPole(iPole, middle);
      curves[j]->SetPole(jPole, middle);
      moved = true;
    }
    if (!moved) continue;
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (curves[i].IsNull()) continue;
      builder.UpdateEdge(edges[i], curves[i], face, BRep_Tool::Tolerance(edges[i]));
      builder.Range(edges[i], face, curves[i]->FirstParameter(), curves[i]->LastParameter());
    }
  }
}

// An edge's polygon on a face's mesh, as located points in the edge's
// direction; empty where the face's mesh has none for it.
std::vector<gp_Pnt> Polygon(const TopoDS_Edge& edge, const TopoDS_Face& face, std::vector<int>* nodes = nullptr) {
  TopLoc_Location location;
  const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
  if (mesh.IsNull()) return {};
  const Handle(Poly_PolygonOnTriangulation) polygon = BRep_Tool::PolygonOnTriangulation(edge, mesh, location);
  if (polygon.IsNull()) return {};
  std::vector<gp_Pnt> points;
  const gp_Trsf& trsf = location.Transformation();
  for (int i = polygon->Nodes().Lower(); i <= polygon->Nodes().Upper(); ++i) {
    const int node = polygon->Nodes()(i);
    if (node < 1 || node > mesh->NbNodes()) return {};
    points.push_back(mesh->Node(node).Transformed(trsf));
    if (nodes != nullptr) nodes->push_back(node);
  }
  return points;
}

// Whether the face's triangles, turned as the face is, run from node a to
// node b.
bool RunsFromTo(const TopoDS_Face& face, int a, int b) {
  TopLoc_Location location;
  const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  for (int t = 1; t <= mesh->NbTriangles(); ++t) {
    int n[3];
    mesh->Triangle(t).Get(n[0], n[1], n[2]);
    if (reversed) std::swap(n[1], n[2]);
    for (int s = 0; s < 3; ++s) {
      if (n[s] == a && n[(s + 1) % 3] == b) return true;
    }
  }
  return false;
}

std::vector<double> Fractions(const std::vector<gp_Pnt>& points) {
  std::vector<double> at(points.size(), 0.0);
  for (std::size_t i = 1; i < points.size(); ++i) at[i] = at[i - 1] + points[i - 1].Distance(points[i]);
  if (at.back() > 0) {
    for (double& value : at) value /= at.back();
  }
  return at;
}

// The triangles between two polygons of one edge that start and end at the
// same points, the copy's `own` and the neighbour's `other`, each in the
// edge's direction. They run along `own` as its points go, turned the other
// way where the copy's triangles run `own` so too (`backwards`), so that
// each side of the strip is run once each way. Triangles with two corners
// closer than `close` are left out.
void Strip(const std::vector<gp_Pnt>& own, const std::vector<gp_Pnt>& other, bool backwards, double close,
           std::vector<gp_Pnt>& triangles) {
  const std::vector<double> p = Fractions(own), q = Fractions(other);
  const auto add = [&](const gp_Pnt& a, const gp_Pnt& b, const gp_Pnt& c) {
    if (a.Distance(b) < close || b.Distance(c) < close || a.Distance(c) < close) return;
    triangles.push_back(a);
    triangles.push_back(backwards ? c : b);
    triangles.push_back(backwards ? b : c);
  };
  std::size_t i = 0, j = 0;
  while (i + 1 < own.size() || j + 1 < other.size()) {
    const bool alongOwn = j + 1 >= other.size() || (i + 1 < own.size() && p[i + 1] <= q[j + 1]);
    if (alongOwn) {
      add(own[i], own[i + 1], other[j]);
      ++i;
    } else {
      add(own[i], other[j + 1], other[j]);
      ++j;
    }
  }
}

}  // namespace

ModelAlgo_FaceAlone::Mesh ModelAlgo_FaceAlone::Make(const TopoDS_Face& face,
                                                    const TopTools_IndexedDataMapOfShapeListOfShape& edgeFaces,
                                                    double deflection, double angle) {
  Mesh result;
  BRepBuilderAPI_Copy copier(face, true, false);
  const TopoDS_Face copy = TopoDS::Face(copier.Shape());
  CloseWires(copy);
  bool meshed = false;
  for (const double factor : kDeflections) {
    BRepTools::Clean(copy);
    BRepMesh_IncrementalMesh(copy, deflection * factor, false, angle, false);
    if ((meshed = ModelAlgo_MeshedBoundary::HasTriangles(copy))) break;
  }
  if (!meshed) return result;
  result.face = copy;
  const double close = deflection * 1e-6;
  std::set<const TopoDS_TShape*> done;
  for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
    if (!done.insert(edge.TShape().get()).second || BRep_Tool::Degenerated(edge)) continue;
    const TopTools_ListOfShape* faces = edgeFaces.Seek(edge);
    if (faces == nullptr) continue;
    std::vector<gp_Pnt> other;
    for (const TopoDS_Shape& neighbour : *faces) {
      if (neighbour.IsSame(face)) continue;
      if (!(other = Polygon(edge, TopoDS::Face(neighbour))).empty()) break;
    }
    if (other.size() < 2) continue;  // a seam, or an edge of this face alone
    const TopoDS_Edge copied = TopoDS::Edge(copier.ModifiedShape(edge));
    std::vector<int> nodes;
    const std::vector<gp_Pnt> own = Polygon(copied, copy, &nodes);
    if (own.size() < 2 || own.front().Distance(other.front()) > close || own.back().Distance(other.back()) > close) {
      continue;
    }
    Strip(own, other, RunsFromTo(copy, nodes[0], nodes[1]), close, result.join);
  }
  return result;
}

}  // namespace ferrox
