#include "ACISModelXDEG_PCurves.h"

#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Plane.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <ShapeFix_Edge.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

namespace ferrox::internal {

namespace {

// An edge's curve on one face, as the projection left it on the copy.
struct Found {
  TopoDS_Edge edge;  // the body's edge
  Handle(Geom2d_Curve) curve;
  double first = 0.0, last = 0.0;
  double tolerance = 0.0;
  bool sameParameter = true, sameRange = true;
};

struct FaceTask {
  TopoDS_Face face;
  std::vector<TopoDS_Edge> edges;  // in the order of the face's loops
  std::vector<Found> found;
};

// The face's edges that the repair would project onto it: each edge used
// once by the face, with a curve in space, not yet with a curve on it.
std::vector<TopoDS_Edge> EdgesToProject(const TopoDS_Face& face) {
  std::vector<TopoDS_Edge> edges;
  std::unordered_map<const TopoDS_TShape*, int> uses;
  for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
    if (++uses[edge.TShape().get()] == 1) edges.push_back(edge);
  }
  std::vector<TopoDS_Edge> kept;
  for (const TopoDS_Edge& edge : edges) {
    if (uses[edge.TShape().get()] != 1 || BRep_Tool::Degenerated(edge)) continue;
    double first, last;
    if (BRep_Tool::Curve(edge, first, last).IsNull()) continue;
    if (!BRep_Tool::CurveOnSurface(edge, face, first, last).IsNull()) continue;
    kept.push_back(edge);
  }
  return kept;
}

// Projects the face's edges onto copies of them (a copy shares the curve in
// space, read only, and nothing else), as the repair would.
void ProjectFace(FaceTask& task, double precision) {
  try {
    const Handle(ShapeAnalysis_Surface) analysis = new ShapeAnalysis_Surface(BRep_Tool::Surface(task.face));
    const Handle(ShapeFix_Edge) fix = new ShapeFix_Edge();
    for (const TopoDS_Edge& edge : task.edges) {
      const TopoDS_Edge copy = TopoDS::Edge(edge.EmptyCopied());
      try {
        if (!fix->FixAddPCurve(copy, task.face, false, analysis, precision) || fix->Status(ShapeExtend_FAIL)) continue;
        Found found;
        found.curve = BRep_Tool::CurveOnSurface(copy, task.face, found.first, found.last);
        if (found.curve.IsNull()) continue;
        found.edge = edge;
        found.tolerance = BRep_Tool::Tolerance(copy);
        found.sameParameter = BRep_Tool::SameParameter(copy);
        found.sameRange = BRep_Tool::SameRange(copy);
        task.found.push_back(std::move(found));
      } catch (const Standard_Failure&) {
        // Left to the repair, which meets the same failure in its own way.
      }
    }
  } catch (const Standard_Failure&) {
  } catch (const std::bad_alloc&) {
    // The task's curves so far are kept; the repair does the rest.
  }
}

}  // namespace

int ACISModelXDEG_PCurves::Project(const TopoDS_Shape& shape, double precision) {
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  std::vector<FaceTask> tasks;
  for (int i = 1; i <= faces.Extent(); ++i) {
    const TopoDS_Face& face = TopoDS::Face(faces(i));
    TopLoc_Location location;
    const Handle(Geom_Surface)& surface = BRep_Tool::Surface(face, location);
    if (surface.IsNull() || surface->IsKind(STANDARD_TYPE(Geom_Plane))) continue;
    FaceTask task;
    // The face as the repair sees it, forward: the curves go with the
    // face's surface, whatever its orientation.
    task.face = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    task.edges = EdgesToProject(task.face);
    if (!task.edges.empty()) tasks.push_back(std::move(task));
  }
  if (tasks.empty()) return 0;
  // On TBB's threads, as OpenCASCADE's mesher runs: a conversion that
  // already runs bodies side by side shares them rather than adding its own.
  tbb::parallel_for(std::size_t{0}, tasks.size(),
                    [&tasks, precision](std::size_t i) { ProjectFace(tasks[i], precision); });

  // In the order of the faces, on one thread: an edge shared by two faces
  // gets its tolerance from both.
  BRep_Builder builder;
  int added = 0;
  for (const FaceTask& task : tasks) {
    for (const Found& found : task.found) {
      builder.UpdateEdge(found.edge, found.curve, task.face, 0.0);
      builder.Range(found.edge, task.face, found.first, found.last);
      if (found.tolerance > BRep_Tool::Tolerance(found.edge)) builder.UpdateEdge(found.edge, found.tolerance);
      if (!found.sameParameter) builder.SameParameter(found.edge, false);
      if (!found.sameRange) builder.SameRange(found.edge, false);
      ++added;
    }
  }
  return added;
}

}  // namespace ferrox::internal
