// The kit's mesher on solids built in the test: closed solids give closed
// meshes (every edge of two triangles once equal positions are one vertex)
// at every granularity, poles and apexes included, and a face left without
// triangles is named in a warning.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <memory>
#include <string>
#include <vector>

#include "kit/Base/Base_Helper.h"
#include "kit/Base/Base_LeftOut.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "FerroxMeshClosure.h"

namespace ferrox_brep_mesher_test {

using namespace ferrox;

ModelData_Part PartOf(const std::vector<TopoDS_Shape>& bodies) {
  ModelData_Part part = ModelData_Part::Create("Part");
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  for (const TopoDS_Shape& body : bodies) brep.Add(body);
  part.AddRepresentation(brep);
  return part;
}

class Warnings : public Base_Logger::Listener {
public:
  void Log(int level, const Base_UTF16String& text, const Base_Logger::Location&) override {
    if (level >= Base_Logger::Warning) lines.push_back(text.ToUTF8().String());
  }
  std::vector<std::string> lines;
};

// Spheres, cones and tori have degenerated edges (poles, an apex) or none;
// the mesher gives every segment of a degenerated edge a triangle with two
// corners at its one point. The small sphere is meshed as an enlarged copy.
TEST(FerroxBRepMesher, ClosedSolidsGiveClosedMeshesWithoutCollapsedTriangles) {
  Base_Helper::InitStatic();
  const struct {
    const char* name;
    TopoDS_Shape shape;
  } solids[] = {
      {"box", BRepPrimAPI_MakeBox(10, 20, 30).Shape()},
      {"sphere", BRepPrimAPI_MakeSphere(10).Shape()},
      {"sphere of 0.2 mm", BRepPrimAPI_MakeSphere(gp_Pnt(3, 4, 5), 0.1).Shape()},
      {"cone to its apex", BRepPrimAPI_MakeCone(10, 0, 20).Shape()},
      {"torus", BRepPrimAPI_MakeTorus(20, 5).Shape()},
  };
  for (const auto& solid : solids) {
    for (int granularity = 0; granularity <= 2; ++granularity) {
      SCOPED_TRACE(std::string(solid.name) + ", granularity " + std::to_string(granularity));
      const ModelData_Part part = PartOf({solid.shape});
      const test::MeshClosure closure =
          test::ClosureOf(ModelAlgo_BRepMesher(ModelAlgo_BRepMesherParameters(granularity, true)).Compute(part, false));
      EXPECT_GT(closure.triangles, 0u);
      EXPECT_EQ(closure.collapsed, 0u);
      EXPECT_EQ(closure.edgesNotTwice, 0u);
      EXPECT_EQ(closure.unusedNodes, 0u);
      EXPECT_EQ(closure.badIndices, 0u);
      EXPECT_EQ(closure.normalsMissing, 0u);
    }
  }
}

// A planar face whose outline encloses nothing (three points on a line)
// gets no triangles; the warning names it by its place and its name.
TEST(FerroxBRepMesher, AFaceWithoutTrianglesIsNamed) {
  Base_Helper::InitStatic();
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
  const TopoDS_Wire line = BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 20), gp_Pnt(5, 0, 20), gp_Pnt(10, 0, 20), true).Wire();
  const TopoDS_Face sliver = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 20), gp_Dir(0, 0, 1)), line, true).Face();
  ModelData_Part part = PartOf({box, sliver});
  part.BRepRepresentation().SetName(sliver, "Sliver");
  const auto warnings = std::make_shared<Warnings>();
  Base_Logger::GlobalInstance().AddListener(warnings);
  const Base_LeftOut::Counts before = Base_LeftOut::Total();
  const ModelData_PolyRepresentation poly = ModelAlgo_BRepMesher().Compute(part, false);
  Base_Logger::GlobalInstance().RemoveListener(warnings);
  EXPECT_EQ(poly.Get().Size(), 6u);  // the box's faces
  // Empty at every deflection tried: counted with the losses.
  EXPECT_EQ(Base_LeftOut::Total().Since(before).faces, 1u);
  EXPECT_EQ(warnings->lines, std::vector<std::string>{
                                 "face 1 \"Sliver\" of body 2 of part \"Part\" gets no triangles: the mesh has a hole there"});
}

// The mesh of a sheet keeps its boundary open, however thin the sheet: only
// a crack between faces is closed, never the edges of a single face.
TEST(FerroxBRepMesher, ASheetsBoundaryStaysOpen) {
  Base_Helper::InitStatic();
  const TopoDS_Face strip = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 10, 0, 0.001).Face();
  const ModelData_PolyRepresentation poly = ModelAlgo_BRepMesher().Compute(PartOf({strip}), false);
  EXPECT_EQ(poly.Get().Size(), 1u);  // the face's own triangles, nothing added
  const test::MeshClosure closure = test::ClosureOf(poly);
  EXPECT_GT(closure.triangles, 0u);
  EXPECT_GT(closure.edgesNotTwice, 0u);
}

}  // namespace ferrox_brep_mesher_test
