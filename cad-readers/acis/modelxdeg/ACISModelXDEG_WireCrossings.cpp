#include "ACISModelXDEG_WireCrossings.h"

#include <ShapeAnalysis_Wire.hxx>
#include <ShapeExtend_Status.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <atomic>
#include <new>
#include <vector>

namespace ferrox::internal {

namespace {

// One loop as the repair reads it: the face forward, the wire's edges in
// their order.
struct Loop {
  TopoDS_Face face;
  TopoDS_Wire wire;
  int edges = 0;
};

// The checks of the loop's edges first to last: each edge's curve against
// itself, and against the edge before it (the first against the last).
bool EdgesCross(const Loop& loop, int first, int last, double precision) {
  try {
    ShapeAnalysis_Wire analysis(loop.wire, loop.face, precision);
    for (int num = first; num <= last; ++num) {
      if (analysis.CheckSelfIntersectingEdge(num) || analysis.LastCheckStatus(ShapeExtend_FAIL)) return true;
      if (loop.edges > 1 && (analysis.CheckIntersectingEdges(num) || analysis.LastCheckStatus(ShapeExtend_FAIL)))
        return true;
    }
    return false;
  } catch (const Standard_Failure&) {
    return true;
  } catch (const std::bad_alloc&) {
    return true;
  }
}

}  // namespace

bool ACISModelXDEG_WireCrossings::Found(const TopoDS_Shape& shape, double precision) {
  TopTools_IndexedMapOfShape faces;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  std::vector<Loop> loops;
  for (int i = 1; i <= faces.Extent(); ++i) {
    const TopoDS_Face face = TopoDS::Face(faces(i).Oriented(TopAbs_FORWARD));
    for (TopoDS_Iterator it(face); it.More(); it.Next()) {
      if (it.Value().ShapeType() != TopAbs_WIRE) continue;
      Loop loop{face, TopoDS::Wire(it.Value()), it.Value().NbChildren()};
      if (loop.edges > 0) loops.push_back(std::move(loop));
    }
  }
  // Read only: the tasks share edges and their curves but change nothing.
  // A few large faces of many edges take most of the time, so their edges
  // are split among tasks too.
  std::atomic<bool> found{false};
  tbb::parallel_for(std::size_t{0}, loops.size(), [&](std::size_t l) {
    const Loop& loop = loops[l];
    tbb::parallel_for(tbb::blocked_range<int>(1, loop.edges + 1, 8), [&](const tbb::blocked_range<int>& range) {
      if (found.load(std::memory_order_relaxed)) return;
      if (EdgesCross(loop, range.begin(), range.end() - 1, precision)) found.store(true, std::memory_order_relaxed);
    });
  });
  return found.load();
}

}  // namespace ferrox::internal
