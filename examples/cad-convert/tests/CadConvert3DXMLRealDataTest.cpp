// cad-convert on the 3DXML archives that CAD systems wrote, handed over in
// ../shared/realdata/3dxml beside the repository (KW_REALDATA_DIR names
// another folder holding 3dxml/): each archive is written as GLB, OBJ, STL
// and STEP, and what OpenCASCADE reads back holds the triangles, box,
// appearances and parts that the folder's README gives. Skipped when the
// files are not there.
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <RWObj_CafReader.hxx>
#include <STEPControl_Reader.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <unistd.h>

#include <array>
#include <boost/filesystem.hpp>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CadConvertReadBack.h"
#include "CadConvertRun.h"
#include "kit/Base/Base_Helper.h"

namespace ferrox_cad_convert_realdata_test {

using namespace ferrox_cad_convert_test;

// The variable replaces only the base folder and 3dxml is appended either way:
// KW_REALDATA_DIR=/data gives /data/3dxml. A variable that is set but empty still counts as set,
// which leaves the relative path 3dxml.
boost::filesystem::path Folder() {
  const char* dir = std::getenv("KW_REALDATA_DIR");
  return boost::filesystem::path(dir != nullptr ? dir : FERROX_REALDATA_DIR) / "3dxml";
}

// The surface area and enclosed volume of an OBJ file's triangles, as
// OpenCASCADE's OBJ reader gives them.
struct Measures {
  double area = 0;
  double volume = 0;
};

// Adds up the area and signed volume triangle by triangle. A file that can't be read gives zeros,
// which the caller's comparison with non-zero expected values reports as a failure.
Measures Measure(const std::string& path) {
  Measures measures;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  RWObj_CafReader reader;
  reader.SetDocument(document);
  if (reader.Perform(path.c_str(), Message_ProgressRange())) {
    for (TopExp_Explorer faces(reader.SingleShape(), TopAbs_FACE); faces.More(); faces.Next()) {
      // Triangulation() fills this in. The mesh nodes are stored in the face's own frame, so
      // without the transformation below a placed part would be measured at the wrong position.
      TopLoc_Location location;
      const TopoDS_Face& face = TopoDS::Face(faces.Current());
      const Handle(Poly_Triangulation) mesh = BRep_Tool::Triangulation(face, location);
      if (mesh.IsNull()) continue;
      // OpenCASCADE numbers triangles and nodes from 1, hence the inclusive upper bound.
      for (int t = 1; t <= mesh->NbTriangles(); ++t) {
        int a, b, c;
        mesh->Triangle(t).Get(a, b, c);
        // The stored winding ignores the face's orientation. Swapping two corners turns a reversed
        // face's triangles round, so that their volume terms carry the right sign; the area is
        // unaffected.
        if (face.Orientation() == TopAbs_REVERSED) std::swap(b, c);
        const gp_XYZ pa = mesh->Node(a).Transformed(location.Transformation()).XYZ();
        const gp_XYZ pb = mesh->Node(b).Transformed(location.Transformation()).XYZ();
        const gp_XYZ pc = mesh->Node(c).Transformed(location.Transformation()).XYZ();
        // On gp_XYZ the ^ operator is the cross product, whose length is twice the triangle's
        // area.
        measures.area += 0.5 * ((pb - pa) ^ (pc - pa)).Modulus();
        // Signed volume of the tetrahedron between the origin and the triangle: corners (1,0,0),
        // (0,1,0), (0,0,1) give 1/6. Over a closed, consistently wound surface the parts outside
        // the solid cancel, so the sum is the enclosed volume wherever the solid lies.
        measures.volume += pa.Dot(pb ^ pc) / 6;
      }
    }
  }
  document->Close();
  return measures;
}

class FerroxCadConvert3DXMLRealData : public ::testing::Test {
protected:
  void SetUp() override {
    ferrox::Base_Helper::InitStatic();
    // Process id and test name keep test processes running side by side out of each other's files.
    myFolder = boost::filesystem::temp_directory_path() /
               ("ferroxCadConvert3DXMLRealData-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    boost::filesystem::create_directories(myFolder);
  }
  void TearDown() override { boost::filesystem::remove_all(myFolder); }

  std::string Path(const std::string& name) const { return (myFolder / name).native(); }

  boost::filesystem::path myFolder;
};

TEST_F(FerroxCadConvert3DXMLRealData, EachArchiveHoldsWhatItsReadmeGives) {
  const struct {
    const char* file;
    std::size_t parts;
    std::size_t triangles;
    // Empty means that the count is not checked for this archive, and the same goes for the
    // measures below.
    std::optional<std::size_t> appearances;  // distinct GLB materials
    std::array<double, 6> box;               // mm: x, y, z lows, then highs
    std::optional<Measures> measures;        // mm^2, mm^3
  } cases[] = {
      // One representation holding two faces sets, two boxes of two colours.
      {"blocks.3dxml", 1, 24, 2, {0, 0, -10, 100, 15, 10}, Measures{6600, 18000}},
      // An assembly of 29 placed parts whose rotations are written with six
      // decimals.
      {"rod.3DXML", 29, 57036, std::nullopt, {-21.13, -9.38, -103.78, 55.07, 66.78, 63.96}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const boost::filesystem::path input = Folder() / c.file;
    if (!boost::filesystem::exists(input)) {
      // Skipping returns from the whole test body, so the archives after a missing one are not
      // converted either.
      GTEST_SKIP() << "the real 3DXML files are missing: " << input.string()
                   << " (set KW_REALDATA_DIR to the folder holding 3dxml/)";
    }
    // The README's boxes are given to 0.01 mm; the files' positions carry
    // noise of 2e-4 mm.
    const double tolerance = 0.006;
    const auto expectBox = [&](const MeshContent& content, double toMillimetres, const char* format) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(content.min[k] * toMillimetres, c.box[k], tolerance) << format << " axis " << k;
        EXPECT_NEAR(content.max[k] * toMillimetres, c.box[k + 3], tolerance) << format << " axis " << k;
      }
    };

    const ChildRun glb = RunConvert({input.string(), Path("out.glb")}, myFolder);
    ASSERT_EQ(glb.status, 0) << glb.err;
    // rfind from position 0 tests for a prefix. The comma after the number keeps "parts 1" from
    // matching "parts 12".
    EXPECT_EQ(glb.out.rfind("parts " + std::to_string(c.parts) + ", ", 0), 0u) << glb.out;
    EXPECT_NE(glb.out.find(", triangles " + std::to_string(c.triangles) + ", "), std::string::npos) << glb.out;
    EXPECT_EQ(glb.err.find("left out faces"), std::string::npos) << glb.err;
    const MeshContent fromGlb = ReadGlb(Path("out.glb"));
    ASSERT_TRUE(fromGlb.read);
    EXPECT_EQ(fromGlb.triangles, c.triangles);
    // glTF lengths are in metres, so 0.1 read back is compared as 100 mm.
    expectBox(fromGlb, 1000, "GLB");
    EXPECT_EQ(Validate(Path("out.glb")).rfind("errors 0", 0), 0u) << Validate(Path("out.glb"));
    if (c.appearances) {
      // Materials sharing a base colour factor collapse into one entry, so this counts distinct
      // colours rather than materials.
      std::set<std::vector<double>> colours;
      const nlohmann::json json = GlbJson(Path("out.glb"));
      for (const auto& material : json["materials"]) {
        colours.insert(material["pbrMetallicRoughness"]["baseColorFactor"].get<std::vector<double>>());
      }
      EXPECT_EQ(colours.size(), *c.appearances);
    }

    const ChildRun obj = RunConvert({input.string(), Path("out.obj")}, myFolder);
    ASSERT_EQ(obj.status, 0) << obj.err;
    const MeshContent fromObj = ReadObj(Path("out.obj"));
    EXPECT_EQ(fromObj.triangles, c.triangles);
    expectBox(fromObj, 1, "OBJ");
    if (c.measures) {
      const Measures measured = Measure(Path("out.obj"));
      EXPECT_NEAR(measured.area, c.measures->area, c.measures->area * 1e-4);
      // The sign depends on whether the triangles wind outwards or inwards, so only the size is
      // compared. The margin is relative: 1.8 mm^3 for a volume of 18000.
      EXPECT_NEAR(std::fabs(measured.volume), c.measures->volume, c.measures->volume * 1e-4);
    }

    const ChildRun stl = RunConvert({input.string(), Path("out.stl")}, myFolder);
    ASSERT_EQ(stl.status, 0) << stl.err;
    const MeshContent fromStl = ReadStl(Path("out.stl"));
    EXPECT_EQ(fromStl.triangles, c.triangles);
    expectBox(fromStl, 1, "STL");

    // STEP: one planar face per triangle.
    const ChildRun step = RunConvert({input.string(), Path("out.step")}, myFolder);
    ASSERT_EQ(step.status, 0) << step.err;
    STEPControl_Reader reader;
    ASSERT_EQ(reader.ReadFile(Path("out.step").c_str()), IFSelect_RetDone);
    // The roots must be transferred before OneShape(), which gathers the shapes that the transfer
    // produced.
    reader.TransferRoots();
    const TopoDS_Shape shape = reader.OneShape();
    std::size_t faces = 0;
    for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next()) ++faces;
    EXPECT_EQ(faces, c.triangles);
    Bnd_Box bounds;
    // The two flags turn off the use of triangulations and of shape tolerances, so the box follows
    // the geometry itself and isn't widened by the tolerances of its edges and vertices.
    BRepBndLib::AddOptimal(shape, bounds, false, false);
    // Two opposite corners are enough to carry the box into expectBox; the triangle count was
    // already compared through the faces.
    MeshContent fromStep;
    double x0, y0, z0, x1, y1, z1;
    bounds.Get(x0, y0, z0, x1, y1, z1);
    fromStep.Add(gp_Pnt(x0, y0, z0));
    fromStep.Add(gp_Pnt(x1, y1, z1));
    expectBox(fromStep, 1, "STEP");
  }
}

}  // namespace ferrox_cad_convert_realdata_test
