#include "kit/ModelAlgo/ModelAlgo_MeshCracks.h"

#include <BRep_Tool.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kit/Base/Base_Threads.h"

namespace ferrox {

namespace {

using Key = std::array<long long, 3>;
using Side = std::pair<Key, Key>;

Side Unordered(const Key& a, const Key& b) { return a < b ? Side{a, b} : Side{b, a}; }

// A face's own open sides (a side of one of its triangles that no other of
// its triangles has: its outline, as the triangle runs it) and the sides on
// its edges that bound it alone (the body's own boundary, left open), as
// located positions.
struct FaceOutline {
  std::vector<std::pair<gp_Pnt, gp_Pnt>> open;
  std::vector<std::pair<gp_Pnt, gp_Pnt>> onFreeEdges;
};

FaceOutline Outline(const TopoDS_Face& face, const TopTools_IndexedDataMapOfShapeListOfShape& edgeFaces) {
  FaceOutline outline;
  TopLoc_Location location;
  const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
  if (mesh.IsNull()) return outline;
  const gp_Trsf& trsf = location.Transformation();
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  struct Directed {
    std::uint64_t side;  // the two nodes, smaller first
    int from, to;
    bool operator<(const Directed& other) const { return side < other.side; }
  };
  std::vector<Directed> sides;
  sides.reserve(3 * static_cast<std::size_t>(mesh->NbTriangles()));
  for (int t = 1; t <= mesh->NbTriangles(); ++t) {
    int n[3];
    mesh->Triangle(t).Get(n[0], n[1], n[2]);
    if (reversed) std::swap(n[1], n[2]);
    for (int s = 0; s < 3; ++s) {
      const int a = n[s], b = n[(s + 1) % 3];
      if (a == b) continue;
      const auto low = static_cast<std::uint64_t>(std::min(a, b)), high = static_cast<std::uint64_t>(std::max(a, b));
      sides.push_back({low << 32 | high, a, b});
    }
  }
  std::sort(sides.begin(), sides.end());
  for (std::size_t i = 0; i < sides.size();) {
    std::size_t j = i + 1;
    while (j < sides.size() && sides[j].side == sides[i].side) ++j;
    if (j == i + 1 && sides[i].from >= 1 && sides[i].to >= 1 && sides[i].from <= mesh->NbNodes() &&
        sides[i].to <= mesh->NbNodes()) {
      outline.open.emplace_back(mesh->Node(sides[i].from).Transformed(trsf), mesh->Node(sides[i].to).Transformed(trsf));
    }
    i = j;
  }
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
    const TopTools_ListOfShape* faces = edgeFaces.Seek(e.Current());
    if (faces == nullptr || faces->Extent() != 1) continue;
    const Handle(Poly_PolygonOnTriangulation) polygon =
        BRep_Tool::PolygonOnTriangulation(TopoDS::Edge(e.Current()), mesh, location);
    if (polygon.IsNull()) continue;
    const TColStd_Array1OfInteger& nodes = polygon->Nodes();
    for (int i = nodes.Lower(); i < nodes.Upper(); ++i) {
      if (nodes(i) < 1 || nodes(i + 1) < 1 || nodes(i) > mesh->NbNodes() || nodes(i + 1) > mesh->NbNodes()) continue;
      outline.onFreeEdges.emplace_back(mesh->Node(nodes(i)).Transformed(trsf), mesh->Node(nodes(i + 1)).Transformed(trsf));
    }
  }
  return outline;
}

}  // namespace

std::vector<gp_Pnt> ModelAlgo_MeshCracks::Close(const TopoDS_Shape& meshed, double deflection) {
  std::vector<gp_Pnt> result;
  if (!(deflection > 0.0) || !std::isfinite(deflection)) return result;
  // Positions are compared on a grid far finer than the deflection: the
  // faces beside an edge have its polygon's nodes at the same places.
  const double grid = deflection * 1e-6;
  std::map<Key, gp_Pnt> points;
  const auto key = [&](const gp_Pnt& p) {
    const Key k{std::llround(p.X() / grid), std::llround(p.Y() / grid), std::llround(p.Z() / grid)};
    points.emplace(k, p);
    return k;
  };
  // Each face's own open sides first (a side of one of its triangles that
  // no other of its triangles has: its outline, as node pairs), then those
  // matched across faces by position, so that the work on positions is
  // over the faces' outlines only.
  std::map<Side, int> uses;
  std::map<Side, Key> from;  // the start of an open side as its triangle runs it
  std::set<Side> onFreeEdges;
  TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
  TopExp::MapShapesAndUniqueAncestors(meshed, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer it(meshed, TopAbs_FACE); it.More(); it.Next()) faces.push_back(TopoDS::Face(it.Current()));
  // Each face's outline is found on its own, side by side on the kit's
  // threads (a face reads only its triangulation and its edges' polygons);
  // the outlines are then matched by position one face after another, in
  // face order, so the result does not depend on the number of threads.
  std::vector<FaceOutline> outlines(faces.size());
  const auto outline = [&](std::size_t i) { outlines[i] = Outline(faces[i], edgeFaces); };
  if (Base_Threads::Count() > 1) {
    tbb::parallel_for(std::size_t{0}, faces.size(), outline);
  } else {
    for (std::size_t i = 0; i < faces.size(); ++i) outline(i);
  }
  for (const FaceOutline& face : outlines) {
    for (const auto& [start, end] : face.open) {
      const Key a = key(start);
      const Key b = key(end);
      if (a != b) {
        const Side side = Unordered(a, b);
        if (++uses[side] == 1) from[side] = a;
      }
    }
    for (const auto& [start, end] : face.onFreeEdges) onFreeEdges.insert(Unordered(key(start), key(end)));
  }

  // The open sides, each as the crack runs it: against its triangle.
  std::map<Key, std::vector<Key>> next;
  for (const auto& [side, count] : uses) {
    if (count != 1 || onFreeEdges.count(side) != 0) continue;
    const Key& start = from[side];
    const Key& end = start == side.first ? side.second : side.first;
    next[end].push_back(start);
  }
  std::set<Key> done;
  for (const auto& [first, unused] : next) {
    if (done.count(first) != 0) continue;
    std::vector<Key> loop{first};
    bool closed = false;
    for (Key at = first; loop.size() <= kMaxSides;) {
      const auto found = next.find(at);
      if (found == next.end() || found->second.size() != 1) break;
      at = found->second.front();
      if (at == first) {
        closed = true;
        break;
      }
      loop.push_back(at);
    }
    for (const Key& k : loop) done.insert(k);
    if (!closed || loop.size() < 3) continue;
    gp_Vec area(0, 0, 0);
    double length = 0.0;
    const gp_Pnt& origin = points.at(loop.front());
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const gp_Pnt& p = points.at(loop[i]);
      const gp_Pnt& q = points.at(loop[(i + 1) % loop.size()]);
      area += gp_Vec(origin, p).Crossed(gp_Vec(origin, q)) * 0.5;
      length += p.Distance(q);
    }
    // A thin crack: its width, twice its area over its length, within the
    // deflection.
    if (!(length > 0.0) || 2.0 * area.Magnitude() / length > deflection) continue;
    for (std::size_t i = 1; i + 1 < loop.size(); ++i) {
      result.push_back(origin);
      result.push_back(points.at(loop[i]));
      result.push_back(points.at(loop[i + 1]));
    }
  }
  return result;
}

}  // namespace ferrox
