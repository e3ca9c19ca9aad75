// GLTF_Writer on models made here: what it writes for placements that
// OpenCASCADE's locations cannot hold, colours out of range, and the writes
// it refuses.
#include <gtest/gtest.h>

#include <BRep_Tool.hxx>
#include <RWGltf_CafReader.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Part.h"
#include "ScratchFolderTest.h"

namespace ferrox_gltf_write_test {

using namespace ferrox;

class FerroxGltfWrite : public ferrox_kit_test::ScratchFolderTest {
protected:
  FerroxGltfWrite() : ScratchFolderTest("ferroxGltfWrite") {}
  std::size_t Entries() const {
    std::size_t count = 0;
    for (auto it = boost::filesystem::directory_iterator(myFolder); it != boost::filesystem::directory_iterator(); ++it) ++count;
    return count;
  }
};

// One triangle (0,0,0), (1,0,0), (0,1,0) in millimetres, of the colour.
ModelData_Part Triangle(const ModelData_Color& color) {
  ModelData_Part part = ModelData_Part::Create("Triangle");
  ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
  ModelData_IndexedTriangleSet set({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2});
  set.SetAppearance(ModelData_Appearance(color));
  poly.Add(std::move(set));
  part.AddRepresentation(poly);
  return part;
}

// The triangles' points in millimetres, Z up, and their windings' normals.
struct Read {
  std::vector<gp_Pnt> points;
  std::vector<gp_Vec> normals;
};

Read ReadBack(const std::string& path) {
  Read read;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  RWGltf_CafReader reader;
  reader.SetSystemLengthUnit(0.001);
  reader.SetSystemCoordinateSystem(RWMesh_CoordinateSystem_Zup);
  reader.SetDocument(document);
  EXPECT_TRUE(reader.Perform(path.c_str(), Message_ProgressRange()));
  for (TopExp_Explorer faces(reader.SingleShape(), TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
    for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
      int a, b, c;
      triangulation->Triangle(t).Get(a, b, c);
      if (face.Orientation() == TopAbs_REVERSED) std::swap(b, c);
      const gp_Pnt pa = triangulation->Node(a).Transformed(location.Transformation());
      const gp_Pnt pb = triangulation->Node(b).Transformed(location.Transformation());
      const gp_Pnt pc = triangulation->Node(c).Transformed(location.Transformation());
      read.points.insert(read.points.end(), {pa, pb, pc});
      read.normals.push_back(gp_Vec(pa, pb).Crossed(gp_Vec(pa, pc)));
    }
  }
  document->Close();
  return read;
}

std::string Json(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const std::string bytes = text.str();
  std::uint32_t length = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  return bytes.substr(20, length);
}

TEST_F(FerroxGltfWrite, ScaledAndMirroredInstancesAreWrittenAsTransformedCopies) {
  const struct {
    const char* name;
    double scale;  // negative: a point mirror, which turns the winding
  } cases[] = {{"scaled", 2.0}, {"mirrored", -1.0}};
  for (const auto& c : cases) {
    ModelData_Assembly top = ModelData_Assembly::Create("Top");
    gp_Trsf placement;
    placement.SetScale(gp_Pnt(0, 0, 0), c.scale);
    placement.SetTranslationPart(gp_Vec(10, 0, 0));
    top.AddInstance(Triangle(ModelData_Color(0, 1, 0)), ModelData_Transformation(placement), "I");
    ModelData_Model model;
    model.AddRoot(top);
    GLTF_Writer writer;
    writer.Transfer(model);
    const std::string path = Path(std::string(c.name) + ".glb");
    ASSERT_TRUE(writer.WriteFile(Base_UTF16String(path))) << c.name;
    const Read read = ReadBack(path);
    ASSERT_EQ(read.points.size(), 3u) << c.name;
    const gp_Pnt expected[3] = {gp_Pnt(10, 0, 0), gp_Pnt(10 + c.scale, 0, 0), gp_Pnt(10, c.scale, 0)};
    for (const gp_Pnt& point : expected) {
      double nearest = 1e300;
      for (const gp_Pnt& written : read.points) nearest = std::min(nearest, written.Distance(point));
      EXPECT_NEAR(nearest, 0, 1e-5) << c.name;
    }
    // The winding follows the placed surface: a mirror (determinant < 0)
    // turns the original's +Z side to -Z, and the written winding with it.
    EXPECT_EQ(read.normals[0].Z() > 0, c.scale > 0) << c.name;
  }
}

TEST_F(FerroxGltfWrite, ColoursAreClampedIntoZeroToOne) {
  ModelData_Model model;
  model.AddRoot(Triangle(ModelData_Color(2.0f, -0.5f, std::numeric_limits<float>::quiet_NaN())));
  GLTF_Writer writer;
  writer.Transfer(model);
  ASSERT_TRUE(writer.WriteFile(Base_UTF16String(Path("colour.glb"))));
  EXPECT_NE(Json(Path("colour.glb")).find("\"baseColorFactor\":[1.0,0.0,1.0,1.0]"), std::string::npos)
      << Json(Path("colour.glb"));
}

TEST_F(FerroxGltfWrite, RefusedWritesLeaveNoFile) {
  ModelData_Model empty;
  ModelData_Model withTriangle;
  withTriangle.AddRoot(Triangle(ModelData_Color(1, 1, 1)));
  GLTF_WriterParameters draco;
  draco.SetUseDracoCompression(true);
  const struct {
    ModelData_Model model;
    GLTF_WriterParameters parameters;
    std::string target;
    const char* reason;
  } cases[] = {
      {empty, GLTF_WriterParameters(), Path("empty.glb"), "nothing to write: the model holds no shape"},
      {withTriangle, draco, Path("draco.glb"), "Draco compression cannot be written in this build"},
      {withTriangle, GLTF_WriterParameters(), Path("missing-folder/x.glb"), "cannot write into"},
  };
  for (const auto& c : cases) {
    myErrors->lines.clear();
    GLTF_Writer writer(c.parameters);
    writer.Transfer(c.model);
    EXPECT_FALSE(writer.WriteFile(Base_UTF16String(c.target))) << c.target;
    ASSERT_EQ(myErrors->lines.size(), 1u);
    EXPECT_EQ(myErrors->lines[0].rfind("Failed to write file " + c.target + " due to: ", 0), 0u) << myErrors->lines[0];
    EXPECT_NE(myErrors->lines[0].find(c.reason), std::string::npos) << myErrors->lines[0];
    EXPECT_EQ(Entries(), 0u) << c.target;
  }
  GLTF_Writer untransferred;
  EXPECT_FALSE(untransferred.WriteFile(Base_UTF16String(Path("none.glb"))));
}

TEST_F(FerroxGltfWrite, TextGltfWithItsBinaryBeside) {
  ModelData_Model model;
  model.AddRoot(Triangle(ModelData_Color(1, 1, 1)));
  GLTF_Writer writer;
  writer.Transfer(model);
  ASSERT_TRUE(writer.WriteFile(Base_UTF16String(Path("t.gltf"))));
  EXPECT_TRUE(boost::filesystem::exists(Path("t.gltf")));
  EXPECT_TRUE(boost::filesystem::exists(Path("t.bin")));
  EXPECT_EQ(Entries(), 2u);
  EXPECT_EQ(ReadBack(Path("t.gltf")).points.size(), 3u);
}

}  // namespace ferrox_gltf_write_test
