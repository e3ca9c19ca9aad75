// GLTF_Writer on models made here: what it writes for placements that
// OpenCASCADE's locations cannot hold, colours out of range, shared parts
// under differently coloured instances, and the writes it refuses.
#include <gtest/gtest.h>

#include <BRep_Tool.hxx>
#include <RWGltf_CafReader.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/Base/Base_Logger.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_Instance.h"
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

// A GLB's JSON chunk (as written and parsed) and binary chunk.
struct Glb {
  std::string text;
  nlohmann::json json;
  std::string binary;
};

Glb ReadGlb(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const std::string bytes = text.str();
  std::uint32_t jsonLength = 0;
  std::memcpy(&jsonLength, bytes.data() + 12, 4);
  Glb glb{bytes.substr(20, jsonLength), {}, {}};
  glb.json = nlohmann::json::parse(glb.text);
  if (bytes.size() > 28 + jsonLength) glb.binary = bytes.substr(28 + jsonLength);
  return glb;
}

std::string Json(const std::string& path) { return ReadGlb(path).text; }

using Matrix = std::array<double, 16>;  // column by column, as glTF writes it

Matrix Multiplied(const Matrix& a, const Matrix& b) {
  Matrix product{};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      for (int k = 0; k < 4; ++k) product[4 * column + row] += a[4 * k + row] * b[4 * column + k];
    }
  }
  return product;
}

// Every triangle under every node of the scene, in world space and back in
// the model's millimetres with Z up: "<colour> <x> <y> <z>" of its centroid,
// the colour being the material's base colour factor ("none" without one).
std::vector<std::string> WorldTriangles(const Glb& glb) {
  const nlohmann::json& json = glb.json;
  auto floatAt = [&](std::size_t offset) {
    float value = 0;
    std::memcpy(&value, glb.binary.data() + offset, 4);
    return value;
  };
  auto start = [&](const nlohmann::json& accessor) {
    const nlohmann::json& view = json["bufferViews"][accessor["bufferView"].get<int>()];
    return view.value("byteOffset", std::size_t(0)) + accessor.value("byteOffset", std::size_t(0));
  };
  std::vector<std::string> lines;
  auto visit = [&](auto&& self, int index, Matrix world) -> void {
    const nlohmann::json& node = json["nodes"][index];
    if (node.contains("matrix")) world = Multiplied(world, node["matrix"].get<Matrix>());
    if (node.contains("mesh")) {
      for (const nlohmann::json& primitive : json["meshes"][node["mesh"].get<int>()]["primitives"]) {
        std::string colour = "none";
        if (primitive.contains("material")) {
          colour.clear();
          for (const double c : json["materials"][primitive["material"].get<int>()]["pbrMetallicRoughness"]
                                    ["baseColorFactor"]) {
            colour += (colour.empty() ? "" : ",") + std::to_string(c).substr(0, 4);
          }
        }
        const nlohmann::json& positions = json["accessors"][primitive["attributes"]["POSITION"].get<int>()];
        const nlohmann::json& indices = json["accessors"][primitive["indices"].get<int>()];
        const std::size_t first = start(positions);
        const std::size_t firstIndex = start(indices);
        const bool wide = indices["componentType"].get<int>() == 5125;
        for (int t = 0; t + 2 < indices["count"].get<int>(); t += 3) {
          double centroid[3] = {0, 0, 0};
          for (int k = 0; k < 3; ++k) {
            std::uint32_t vertex = 0;
            std::memcpy(&vertex, glb.binary.data() + firstIndex + (t + k) * (wide ? 4 : 2), wide ? 4 : 2);
            const double p[3] = {floatAt(first + 12 * vertex), floatAt(first + 12 * vertex + 4),
                                 floatAt(first + 12 * vertex + 8)};
            for (int axis = 0; axis < 3; ++axis) {
              centroid[axis] += (world[axis] * p[0] + world[4 + axis] * p[1] + world[8 + axis] * p[2] +
                                 world[12 + axis]) / 3;
            }
          }
          // glTF's Y up in metres back to Z up in millimetres.
          char line[160];
          std::snprintf(line, sizeof line, "%s %.2f %.2f %.2f", colour.c_str(), 1000 * centroid[0] + 0.0,
                        -1000 * centroid[2] + 0.0, 1000 * centroid[1] + 0.0);
          lines.push_back(line);
        }
      }
    }
    for (const nlohmann::json& child : node.value("children", nlohmann::json::array())) self(self, child.get<int>(), world);
  };
  const Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (const nlohmann::json& root : json["scenes"][0]["nodes"]) visit(visit, root.get<int>(), identity);
  std::sort(lines.begin(), lines.end());
  return lines;
}

ModelData_Transformation Moved(double x, double y, double z, double scale = 1.0) {
  gp_Trsf placement;
  if (scale != 1.0) placement.SetScale(gp_Pnt(0, 0, 0), scale);
  placement.SetTranslationPart(gp_Vec(x, y, z));
  return ModelData_Transformation(placement);
}

// A part placed under differently coloured instances and assemblies is one
// mesh per colour it inherits (an instance's colour over its assembly's,
// an inner one over an outer one, a face's own over both), a scaled copy
// is a mesh of its own, and every path keeps its node and placement.
TEST_F(FerroxGltfWrite, SharedPartsAreOneMeshForEachInheritedStyle) {
  ModelData_Part plain = ModelData_Part::Create("Plain");
  {
    ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
    poly.Add(ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2}));
    plain.AddRepresentation(poly);
  }
  // One red face and one without colour of its own.
  ModelData_Part faces = ModelData_Part::Create("Faces");
  {
    ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
    ModelData_IndexedTriangleSet red({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {0, 1, 2});
    red.SetAppearance(ModelData_Appearance(ModelData_Color(1, 0, 0)));
    poly.Add(std::move(red));
    poly.Add(ModelData_IndexedTriangleSet({5, 0, 0, 6, 0, 0, 5, 1, 0}, {}, {0, 1, 2}));
    faces.AddRepresentation(poly);
  }
  ModelData_Assembly sub = ModelData_Assembly::Create("Sub");
  sub.SetAppearance(ModelData_Appearance(ModelData_Color(0, 0, 1)));
  sub.AddInstance(plain, Moved(0, 0, 0), "x");
  sub.AddInstance(plain, Moved(10, 0, 0), "y").SetAppearance(ModelData_Appearance(ModelData_Color(1, 0, 1)));
  ModelData_Assembly top = ModelData_Assembly::Create("Top");
  top.AddInstance(sub, Moved(0, 100, 0), "s1").SetAppearance(ModelData_Appearance(ModelData_Color(1, 1, 0)));
  top.AddInstance(sub, Moved(0, 200, 0), "s2");
  top.AddInstance(faces, Moved(0, 300, 0), "f").SetAppearance(ModelData_Appearance(ModelData_Color(0, 1, 0)));
  top.AddInstance(plain, Moved(0, 400, 0), "p");
  top.AddInstance(plain, Moved(0, 500, 0, 2), "big");
  ModelData_Model model;
  model.AddRoot(top);
  GLTF_Writer writer;
  writer.Transfer(model);
  ASSERT_TRUE(writer.WriteFile(Base_UTF16String(Path("shared.glb"))));
  const Glb glb = ReadGlb(Path("shared.glb"));
  // Plain in yellow, magenta, blue and uncoloured, its scaled copy, Faces.
  EXPECT_EQ(glb.json["meshes"].size(), 6u) << glb.json.dump();
  EXPECT_EQ(glb.json["nodes"].size(), 10u);
  const std::vector<std::string> expected = {
      "0.00,0.00,1.00,1.00 0.33 200.33 0.00",   // s2/x: the assembly's blue
      "0.00,1.00,0.00,1.00 5.33 300.33 0.00",   // f: the instance's green on the face without colour
      "1.00,0.00,0.00,1.00 0.33 300.33 0.00",   // f: the face's own red
      "1.00,0.00,1.00,1.00 10.33 100.33 0.00",  // s1/y: the inner instance's magenta
      "1.00,0.00,1.00,1.00 10.33 200.33 0.00",  // s2/y
      "1.00,1.00,0.00,1.00 0.33 100.33 0.00",   // s1/x: the outer instance's yellow over the assembly's blue
      "none 0.33 400.33 0.00",                  // p
      "none 0.67 500.67 0.00",                  // big, scaled by 2
  };
  EXPECT_EQ(WorldTriangles(glb), expected);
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
  // A triangle used twice at each of 24 levels: 2^25 - 1 nodes to write.
  ModelData_Model deep;
  {
    ModelData_SceneGraphElement below = Triangle(ModelData_Color(1, 1, 1));
    for (int level = 0; level < 24; ++level) {
      ModelData_Assembly assembly = ModelData_Assembly::Create("level");
      assembly.AddInstance(below, ModelData_Transformation(), "a");
      assembly.AddInstance(below, ModelData_Transformation(), "b");
      below = assembly;
    }
    deep.AddRoot(below);
  }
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
      {deep, GLTF_WriterParameters(), Path("deep.glb"),
       "the scene holds more than 10000000 nodes (one for each place a part or assembly is used), more than are "
       "written"},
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
