// Whether a body's loops may need the repair's mending of crossing edges,
// checked face by face on many threads (run under ThreadSanitizer too):
// bodies whose loops do not cross are told apart from loops with an edge
// that crosses itself, two edges that cross away from their common vertex,
// edges whose curve on a curved face is still missing and loops whose edges
// do not follow each other, on one thread and on many alike.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>
#include <oneapi/tbb/global_control.h>

#include <functional>
#include <initializer_list>

#include "modelxdeg/ACISModelXDEG_WireCrossings.h"

namespace ferrox::internal {
namespace {

constexpr double kCrossingPrecision = 1e-6;

Handle(Geom_BSplineCurve) Through(std::initializer_list<gp_Pnt> points) {
  TColgp_Array1OfPnt array(1, static_cast<int>(points.size()));
  int i = 1;
  for (const gp_Pnt& point : points) array(i++) = point;
  return GeomAPI_PointsToBSpline(array, 3, 3, GeomAbs_C2, 1e-9).Curve();
}

// A planar face in z = 0 bounded by the edges, in order.
TopoDS_Shape PlanarFace(std::initializer_list<TopoDS_Edge> edges) {
  BRepBuilderAPI_MakeWire wire;
  for (const TopoDS_Edge& edge : edges) wire.Add(edge);
  return BRepBuilderAPI_MakeFace(gp_Pln(gp::XOY()), wire.Wire(), true).Shape();
}

// A cylindrical face of a quarter turn, its loop in order; with `strip`,
// its first edge has lost its curve on the face.
TopoDS_Shape CylindricalFace(bool strip) {
  const Handle(Geom_CylindricalSurface) surface = new Geom_CylindricalSurface(gp_Ax3(), 5);
  const TopoDS_Face face = BRepBuilderAPI_MakeFace(surface, 0.5, 2.0, 0, 10, 1e-7).Face();
  if (strip) {
    TopExp_Explorer edges(face, TopAbs_EDGE);
    BRep_Builder().UpdateEdge(TopoDS::Edge(edges.Current()), Handle(Geom2d_Curve)(), face, 0.0);
  }
  return face;
}

struct CrossingCase {
  const char* name;
  std::function<TopoDS_Shape()> make;
  bool found;
};

TEST(ACISModelXDEGWireCrossings, LoopsThatMayCrossAreToldApartOnOneThreadAndOnMany) {
  const CrossingCase cases[] = {
      // OpenCASCADE's primitives list a loop's edges out of order; the
      // repair puts them in order before it checks them.
      {"a box, its loops' edges out of order", [] { return BRepPrimAPI_MakeBox(10, 20, 30).Shape(); }, true},
      {"a curved edge closing a triangle-like loop",
       [] {
         const gp_Pnt a(0, 0, 0), b(10, 0, 0), c(5, 8, 0);
         return PlanarFace({BRepBuilderAPI_MakeEdge(a, b).Edge(), BRepBuilderAPI_MakeEdge(b, c).Edge(),
                            BRepBuilderAPI_MakeEdge(Through({c, gp_Pnt(2, 5, 0), gp_Pnt(1, 2, 0), a})).Edge()});
       },
       false},
      {"an edge that loops over itself",
       [] {
         const gp_Pnt a(0, 0, 0), b(10, 0, 0);
         return PlanarFace({BRepBuilderAPI_MakeEdge(a, b).Edge(),
                            BRepBuilderAPI_MakeEdge(Through({b, gp_Pnt(6, 6, 0), gp_Pnt(3, 3, 0), gp_Pnt(7, 2, 0),
                                                             gp_Pnt(4, 7, 0), a}))
                                .Edge()});
       },
       true},
      {"two following edges that cross between their vertices",
       [] {
         const gp_Pnt a(0, 0, 0), b(10, 0, 0);
         return PlanarFace({BRepBuilderAPI_MakeEdge(a, b).Edge(),
                            BRepBuilderAPI_MakeEdge(Through({b, gp_Pnt(7, 3, 0), gp_Pnt(3, -3, 0), a})).Edge()});
       },
       true},
      {"a cylindrical face", [] { return CylindricalFace(false); }, false},
      {"a cylindrical face, an edge without its curve on it", [] { return CylindricalFace(true); }, true},
  };
  for (const CrossingCase& test : cases) {
    SCOPED_TRACE(test.name);
    for (const int threads : {1, 8}) {
      SCOPED_TRACE(threads);
      const tbb::global_control cap(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
      EXPECT_EQ(ACISModelXDEG_WireCrossings::Found(test.make(), kCrossingPrecision), test.found);
    }
  }
}

}  // namespace
}  // namespace ferrox::internal
