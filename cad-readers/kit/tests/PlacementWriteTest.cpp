// Placements the writers meet in files from CAD systems: rotations written
// with a few decimals, rotations a rounding away from orthonormal, and true
// scales and mirrors on instances of assemblies. GLB, OBJ and STEP files are
// read back by OpenCASCADE and their boxes compared with the placed part's.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <RWGltf_CafReader.hxx>
#include <RWObj_CafReader.hxx>
#include <STEPControl_Reader.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <gp_Quaternion.hxx>
#include <unistd.h>

#include <array>
#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/Exchange/OBJ_Writer.h"
#include "kit/Exchange/STEP_Writer.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/STEP/STEP_TranslatorSetup.h"
#include "ScratchFolderTest.h"

namespace ferrox_placement_write_test {

using namespace ferrox;

// A rotation about (1, 2, 3) by 0.7 rad followed by the translation
// (10, -20, 30), its nine numbers rounded to `decimals` places (none: as
// computed) and then multiplied by `factor`, through gp_Trsf::SetValues as
// readers of matrices build their placements.
gp_Trsf Written(int decimals, double factor = 1.0) {
  gp_Trsf exact;
  exact.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 2, 3)), 0.7);
  double v[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      v[r][c] = exact.Value(r + 1, c + 1);
      if (decimals > 0) v[r][c] = std::round(v[r][c] * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
      v[r][c] *= factor;
    }
  }
  gp_Trsf written;
  written.SetValues(v[0][0], v[0][1], v[0][2], 10, v[1][0], v[1][1], v[1][2], -20, v[2][0], v[2][1], v[2][2], 30);
  return written;
}

TEST(FerroxPlacement, RotationsWithinTheToleranceAreRigidWithAScaleOfExactlyOne) {
  gp_Trsf mirror;
  mirror.SetMirror(gp_Ax2(gp_Pnt(1, 0, 0), gp_Dir(1, 0, 0)));
  gp_Trsf doubled = Written(0);
  doubled.SetScaleFactor(2);
  const struct {
    const char* what;
    gp_Trsf trsf;
    bool rigid;
    double scale;  // the factor left after the rigid part
  } cases[] = {
      {"exact", Written(0), true, 1},
      {"six decimals", Written(6), true, 1},
      {"1e-13 off", Written(0, 1 + 1e-13), true, 1},
      {"four decimals", Written(4), false, 1},  // beyond 1e-5: a scale close to one, kept
      {"plane mirror", mirror, false, -1},
      {"mirrored six decimals", Written(6, -1), false, -1},
      {"doubled", doubled, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ModelData_Transformation placement(c.trsf);
    EXPECT_EQ(placement.IsRigid(), c.rigid);
    const gp_Trsf rigid = placement.RigidPart();
    EXPECT_EQ(rigid.ScaleFactor(), 1.0);
    EXPECT_FALSE(rigid.IsNegative());
    if (std::string(c.what) != "four decimals") EXPECT_EQ(placement.ScalePart(), c.scale);
    // The rigid part after the scale places points where the placement does.
    for (const gp_Pnt& p : {gp_Pnt(0, 0, 0), gp_Pnt(100, 0, 0), gp_Pnt(0, 50, -70)}) {
      gp_Pnt split = p;
      split.Scale(gp_Pnt(0, 0, 0), placement.ScalePart());
      split.Transform(rigid);
      EXPECT_LT(split.Distance(p.Transformed(c.trsf)), 1e-3) << p.X() << " " << p.Y() << " " << p.Z();
    }
  }
}

class FerroxPlacementWrite : public ferrox_kit_test::ScratchFolderTest {
protected:
  FerroxPlacementWrite() : ScratchFolderTest("ferroxPlacementWrite") {}
  void SetUp() override {
    STEP_TranslatorSetup::Init();
    ScratchFolderTest::SetUp();
  }
};

struct Box {
  std::array<double, 3> min{1e300, 1e300, 1e300}, max{-1e300, -1e300, -1e300};
  void Add(const gp_Pnt& p) {
    const double xyz[3] = {p.X(), p.Y(), p.Z()};
    for (int k = 0; k < 3; ++k) {
      min[k] = std::min(min[k], xyz[k]);
      max[k] = std::max(max[k], xyz[k]);
    }
  }
  double Distance(const Box& other) const {
    double d = 0;
    for (int k = 0; k < 3; ++k) d = std::max({d, std::fabs(min[k] - other.min[k]), std::fabs(max[k] - other.max[k])});
    return d;
  }
};

Box MeshBox(const TopoDS_Shape& shape) {
  Box box;
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
    if (mesh.IsNull()) continue;
    for (int i = 1; i <= mesh->NbNodes(); ++i) box.Add(mesh->Node(i).Transformed(location.Transformation()));
  }
  return box;
}

// What OpenCASCADE reads back, in millimetres.
Box ReadBack(const std::string& path) {
  const std::string extension = boost::filesystem::path(path).extension().string();
  if (extension == ".step") {
    STEPControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return {};
    reader.TransferRoots();
    Bnd_Box bounds;
    BRepBndLib::AddOptimal(reader.OneShape(), bounds, false, false);
    Box box;
    double x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    box.Add(gp_Pnt(x0, y0, z0));
    box.Add(gp_Pnt(x1, y1, z1));
    return box;
  }
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  Box box;
  if (extension == ".glb") {
    RWGltf_CafReader reader;
    reader.SetSystemLengthUnit(0.001);
    reader.SetSystemCoordinateSystem(RWMesh_CoordinateSystem_Zup);
    reader.SetDocument(document);
    if (reader.Perform(path.c_str(), Message_ProgressRange())) box = MeshBox(reader.SingleShape());
  } else {
    RWObj_CafReader reader;
    reader.SetDocument(document);
    if (reader.Perform(path.c_str(), Message_ProgressRange())) box = MeshBox(reader.SingleShape());
  }
  document->Close();
  return box;
}

std::unique_ptr<Base_Writer> WriterFor(const std::string& extension) {
  if (extension == "glb") return std::make_unique<GLTF_Writer>();
  if (extension == "obj") return std::make_unique<OBJ_Writer>();
  return std::make_unique<STEP_Writer>();
}

// "Top" holds the assembly "Sub" by the placement under test, once or
// twice (the second time turned by 90 degrees about Z and moved); "Sub"
// holds the B-rep box of 10 x 20 x 30 mm moved by (5, 0, 0) and turned 90
// degrees about X. The expected box is the placed box corners'.
struct Fixture {
  ModelData_Model model;
  Box expected;
};

Fixture Nested(const gp_Trsf& placement, bool twice) {
  ModelData_Part part = ModelData_Part::Create("Box");
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  const TopoDS_Shape shape = BRepPrimAPI_MakeBox(10, 20, 30).Shape();
  brep.Add(shape);
  part.AddRepresentation(brep);
  gp_Trsf inner;
  inner.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0)), M_PI / 2);
  inner.SetTranslationPart(gp_Vec(5, 0, 0));
  ModelData_Assembly sub = ModelData_Assembly::Create("Sub");
  sub.AddInstance(part, ModelData_Transformation(inner), "Inner");
  ModelData_Assembly top = ModelData_Assembly::Create("Top");
  top.AddInstance(sub, ModelData_Transformation(placement), "Outer");
  gp_Trsf turned;
  turned.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), M_PI / 2);
  turned.SetTranslationPart(gp_Vec(0, 500, 0));
  gp_Trsf second = turned.Multiplied(placement);
  if (twice) top.AddInstance(sub, ModelData_Transformation(second), "Second");
  Fixture fixture;
  fixture.model.AddRoot(top);
  for (const gp_Trsf& outer : twice ? std::vector<gp_Trsf>{placement, second} : std::vector<gp_Trsf>{placement}) {
    for (int corner = 0; corner < 8; ++corner) {
      gp_Pnt p(corner & 1 ? 10 : 0, corner & 2 ? 20 : 0, corner & 4 ? 30 : 0);
      fixture.expected.Add(p.Transformed(inner).Transformed(outer));
    }
  }
  return fixture;
}

TEST_F(FerroxPlacementWrite, RoundedRotationsScalesAndMirrorsOfAssembliesAreWrittenInEveryFormat) {
  gp_Trsf mirror;
  mirror.SetMirror(gp_Ax2(gp_Pnt(100, 0, 0), gp_Dir(1, 1, 0)));
  gp_Trsf half = Written(0);
  half.SetScaleFactor(0.5);
  const struct {
    const char* what;
    gp_Trsf placement;
  } cases[] = {
      // Refused as scaling an assembly by the writers that took 1e-12 for
      // rotations; STEP export tripped on the 1e-13 one in OpenCASCADE.
      {"six decimals", Written(6)},
      {"1e-13 off", Written(0, 1 + 1e-13)},
      {"mirrored", mirror},
      {"halved", half},
  };
  for (const auto& c : cases) {
    for (const bool twice : {false, true}) {
      const Fixture fixture = Nested(c.placement, twice);
      for (const char* extension : {"glb", "obj", "step"}) {
        SCOPED_TRACE(std::string(c.what) + (twice ? ", twice, " : ", ") + extension);
        myErrors->lines.clear();
        const std::unique_ptr<Base_Writer> writer = WriterFor(extension);
        writer->Transfer(fixture.model);
        const std::string path = Path(std::string("out.") + extension);
        const bool written = writer->WriteFile(Base_UTF16String(path));
        EXPECT_TRUE(written) << (myErrors->lines.empty() ? "" : myErrors->lines[0]);
        if (!written) continue;
        // The mesh writers' faces are the box's triangles; STEP's box is
        // OpenCASCADE's own, within its tolerance.
        EXPECT_LT(ReadBack(path).Distance(fixture.expected), 1e-3);
      }
    }
  }
}

// Scales multiply along a path: twelve levels of assemblies each holding the
// next by ten different scales would ask for a copy of each level per
// product of the scales above it (millions). The writers stop at 64 scaled
// copies per element (at least 1,000) with a message instead of filling the
// memory.
TEST_F(FerroxPlacementWrite, ScaledCopiesAreBounded) {
  ModelData_Part part = ModelData_Part::Create("Triangle");
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
  poly.Add(ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}));
  part.AddRepresentation(poly);
  ModelData_SceneGraphElement below = part;
  for (int level = 0; level < 12; ++level) {
    ModelData_Assembly assembly = ModelData_Assembly::Create("Level");
    for (const double scale : {2.0, 3.0, 5.0, 7.0, 11.0, 13.0, 17.0, 19.0, 23.0, 29.0}) {
      gp_Trsf scaled;
      scaled.SetScale(gp_Pnt(0, 0, 0), scale);
      assembly.AddInstance(below, ModelData_Transformation(scaled), "Scaled");
    }
    below = assembly;
  }
  ModelData_Model model;
  model.AddRoot(below);
  GLTF_Writer writer;
  writer.Transfer(model);
  EXPECT_FALSE(writer.WriteFile(Base_UTF16String(Path("bounded.glb"))));
  ASSERT_FALSE(myErrors->lines.empty());
  EXPECT_NE(myErrors->lines.back().find("more than 64 scaled copies of each part and assembly"), std::string::npos)
      << myErrors->lines.back();
}

}  // namespace ferrox_placement_write_test
