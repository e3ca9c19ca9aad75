// The projection of edges onto curved faces before the repair, on many
// threads (run under ThreadSanitizer too): solids whose faces are B-spline
// surfaces, their edges stripped of every curve on a face, as ACIS data
// gives them. Every curve found lies on its face within the edge's
// tolerance, seams and degenerate edges are left to the repair, the result
// is the same on one thread and on many, and the repaired solid is valid.
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Curve.hxx>
#include <ShapeAnalysis_Edge.hxx>
#include <ShapeFix_Shape.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "modelxdeg/ACISModelXDEG_PCurves.h"

namespace ferrox::internal {
namespace {

constexpr double kPrecision = 1e-6;

// A fresh B-spline copy of the shape, its edges without curves on faces
// (curves in space only).
TopoDS_Shape Stripped(const TopoDS_Shape& shape) {
  const TopoDS_Shape nurbs = BRepBuilderAPI_NurbsConvert(shape, true).Shape();
  BRep_Builder builder;
  for (TopExp_Explorer faces(nurbs, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    for (TopExp_Explorer edges(face, TopAbs_EDGE); edges.More(); edges.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
      if (BRep_Tool::Degenerated(edge)) continue;
      builder.UpdateEdge(edge, Handle(Geom2d_Curve)(), face, 0.0);
    }
  }
  return nurbs;
}

std::string Text(const TopoDS_Shape& shape) {
  std::ostringstream text;
  BRepTools::Write(shape, text);
  return text.str();
}

int Project(const TopoDS_Shape& shape, int threads) {
  const tbb::global_control cap(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  return ACISModelXDEG_PCurves::Project(shape, kPrecision);
}

struct Case {
  const char* name;
  std::function<TopoDS_Shape()> make;
  int projected;  // edge uses given a curve
  int seams;      // edges used twice by one face, left to the repair
};

TEST(ACISModelXDEGPCurvesThreads, CurvesOnCurvedFacesAreFoundAlikeOnOneThreadAndOnMany) {
  const Case cases[] = {
      {"box", [] { return BRepPrimAPI_MakeBox(10, 20, 30).Shape(); }, 24, 0},
      {"cylinder", [] { return BRepPrimAPI_MakeCylinder(5, 12).Shape(); }, 4, 1},
      {"sphere (degenerate edges at the poles)", [] { return BRepPrimAPI_MakeSphere(7).Shape(); }, 0, 1},
      {"torus", [] { return BRepPrimAPI_MakeTorus(10, 3).Shape(); }, 0, 2},
      {"box with a through hole",
       [] {
         return BRepAlgoAPI_Cut(BRepPrimAPI_MakeBox(20, 20, 10).Shape(),
                                BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, -1), gp::DZ()), 4, 12).Shape())
             .Shape();
       },
       28, 1},
  };
  const int many = std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TopoDS_Shape serial = Stripped(c.make());
    const TopoDS_Shape parallel = Stripped(c.make());
    const int added = Project(serial, 1);
    EXPECT_EQ(added, c.projected);
    EXPECT_EQ(Project(parallel, many), added);
    EXPECT_EQ(Text(parallel), Text(serial));

    int uses = 0, seams = 0;
    ShapeAnalysis_Edge analysis;
    for (TopExp_Explorer faces(parallel, TopAbs_FACE); faces.More(); faces.Next()) {
      const TopoDS_Face& face = TopoDS::Face(faces.Current());
      TopTools_IndexedMapOfShape edges;
      TopExp::MapShapes(face, TopAbs_EDGE, edges);
      for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        if (BRep_Tool::Degenerated(edge)) continue;
        if (BRep_Tool::IsClosed(edge, face) || !analysis.HasPCurve(edge, face)) {
          // Used twice by the face: still without its curves.
          EXPECT_FALSE(analysis.HasPCurve(edge, face));
          ++seams;
          continue;
        }
        ++uses;
        double deviation = -1.0;
        analysis.CheckSameParameter(edge, face, deviation);
        EXPECT_FALSE(analysis.Status(ShapeExtend_FAIL));
        EXPECT_GE(deviation, 0.0);
        EXPECT_LE(deviation, BRep_Tool::Tolerance(edge));
      }
    }
    EXPECT_EQ(uses, added);
    EXPECT_EQ(seams, c.seams);

    ShapeFix_Shape fix(parallel);
    fix.SetPrecision(kPrecision);
    fix.Perform();
    EXPECT_TRUE(BRepCheck_Analyzer(fix.Shape()).IsValid());
  }
}

}  // namespace
}  // namespace ferrox::internal
