// cad-convert as a child process: STEP files written here with OpenCASCADE
// directly, converted to GLB, and read back by OpenCASCADE's glTF reader and
// the Khronos validator; failures end with their exit status and message and
// leave no output file.
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Quantity_Color.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <RWGltf_CafReader.hxx>
#include <RWObj_CafReader.hxx>
#include <RWStl.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <nlohmann/json.hpp>

#include "testsupport/DS3DXMLTest_Documents.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"
#include <sstream>
#include <string>
#include <vector>

#include "kit/Base/Base_Helper.h"

#include "CadConvertReadBack.h"
#include "CadConvertRun.h"

namespace ferrox_cad_convert_test {

class FerroxCadConvert : public testing::Test {
protected:
  void SetUp() override {
    ferrox::Base_Helper::InitStatic();
    myFolder = boost::filesystem::temp_directory_path() /
               ("ferroxCadConvert-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
    boost::filesystem::create_directories(myFolder);
  }
  void TearDown() override { boost::filesystem::remove_all(myFolder); }

  std::string Path(const std::string& name) const { return (myFolder / name).native(); }

  // box.step: a 40 x 30 x 20 mm box "Box", red; with instances, assembly
  // "Top" holds "A" in place and "B" moved by 100 mm and turned 90 degrees
  // about Z.
  std::string WriteStep(const std::string& name, bool assembly) {
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    Handle(XCAFDoc_ColorTool) colors = XCAFDoc_DocumentTool::ColorTool(document->Main());
    {
      const TDF_Label part = shapes->AddShape(BRepPrimAPI_MakeBox(40, 30, 20).Shape(), false);
      TDataStd_Name::Set(part, "Box");
      colors->SetColor(part, Quantity_Color(1, 0, 0, Quantity_TOC_RGB), XCAFDoc_ColorGen);
      if (assembly) {
        const TDF_Label top = shapes->NewShape();
        TDataStd_Name::Set(top, "Top");
        gp_Trsf moved;
        moved.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), M_PI / 2);
        moved.SetTranslationPart(gp_Vec(100, 0, 0));
        TDataStd_Name::Set(shapes->AddComponent(top, part, TopLoc_Location()), "A");
        TDataStd_Name::Set(shapes->AddComponent(top, part, TopLoc_Location(moved)), "B");
        shapes->UpdateAssemblies();
      }
    }
    STEPCAFControl_Writer writer;
    writer.Transfer(document, STEPControl_AsIs);
    const std::string path = Path(name);
    EXPECT_EQ(writer.Write(path.c_str()), IFSelect_RetDone);
    document->Close();
    return path;
  }

  // bench.3dxml: the 3DXML test writer's bench archive.
  std::string WriteBench() const {
    const std::string path = Path("bench.3dxml");
    const std::vector<std::uint8_t> archive =
        ferrox::testing::DS3DXMLTest_ZipWriter::Make(ferrox::testing::DS3DXMLTest_Documents::Bench());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()),
                                                static_cast<std::streamsize>(archive.size()));
    return path;
  }

  boost::filesystem::path myFolder;
};

TEST_F(FerroxCadConvert, BoxToGlb) {
  const std::string input = WriteStep("box.step", false);
  const ChildRun run = RunConvert({input, Path("box.glb")}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  // Standard output holds the summary alone; OpenCASCADE's lines stay off it.
  EXPECT_EQ(run.out, "parts 1, instances 0, assemblies 0, B-rep bodies 1, triangles 12, unit mm\n");
  const MeshContent content = ReadGlb(Path("box.glb"));
  ASSERT_TRUE(content.read);
  EXPECT_EQ(content.triangles, 12u);
  const double expectedMax[3] = {0.04, 0.03, 0.02};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(content.min[k], 0, 1e-7) << k;
    EXPECT_NEAR(content.max[k], expectedMax[k], 1e-7) << k;
  }
  const nlohmann::json json = GlbJson(Path("box.glb"));
  ASSERT_TRUE(json.contains("materials"));
  const auto& color = json["materials"][0]["pbrMetallicRoughness"]["baseColorFactor"];
  ASSERT_EQ(color.size(), 4u);
  EXPECT_DOUBLE_EQ(color[0].get<double>(), 1);
  EXPECT_DOUBLE_EQ(color[1].get<double>(), 0);
  EXPECT_DOUBLE_EQ(color[2].get<double>(), 0);
  EXPECT_EQ(Validate(Path("box.glb")).rfind("errors 0", 0), 0u) << Validate(Path("box.glb"));
  // No temporary file is left beside the output.
  std::size_t files = 0;
  for (const auto& entry : boost::filesystem::directory_iterator(myFolder)) {
    files += entry.path().filename().native().rfind(".ferrox-write", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(files, 0u);
}

TEST_F(FerroxCadConvert, AssemblyNodesShareOneMeshWithTheirPlacements) {
  const std::string input = WriteStep("assembly.step", true);
  const ChildRun run = RunConvert({input, Path("assembly.glb"), "--dump"}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "parts 2, instances 2, assemblies 1, B-rep bodies 2, triangles 24, unit mm");
  EXPECT_NE(run.out.find("assembly \"Top\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  instance \"B\" "), std::string::npos) << run.out;
  const nlohmann::json json = GlbJson(Path("assembly.glb"));
  int meshA = -1, meshB = -2;
  std::vector<double> matrixB;
  // The nodes named A and B; each refers to the part's node or mesh.
  for (const auto& node : json["nodes"]) {
    const std::string name = node.value("name", "");
    if (name != "A" && name != "B") continue;
    int mesh = node.contains("mesh") ? node["mesh"].get<int>() : -1;
    if (mesh < 0 && node.contains("children")) {
      mesh = json["nodes"][node["children"][0].get<int>()].value("mesh", -1);
    }
    (name == "A" ? meshA : meshB) = mesh;
    if (name == "B" && node.contains("matrix")) matrixB = node["matrix"].get<std::vector<double>>();
  }
  ASSERT_GE(meshA, 0);
  ASSERT_GE(meshB, 0);
  // The part's triangles are stored once: OpenCASCADE's writer gives each
  // node a mesh entry of its own, over the same accessors.
  const auto& primitivesA = json["meshes"][meshA]["primitives"];
  const auto& primitivesB = json["meshes"][meshB]["primitives"];
  ASSERT_EQ(primitivesA.size(), primitivesB.size());
  for (std::size_t i = 0; i < primitivesA.size(); ++i) {
    EXPECT_EQ(primitivesA[i]["attributes"]["POSITION"], primitivesB[i]["attributes"]["POSITION"]);
    EXPECT_EQ(primitivesA[i]["indices"], primitivesB[i]["indices"]);
  }
  // B: 90 degrees about Z and 0.1 m along X; in glTF's Y-up frame the
  // translation (column-major, last column) stays (0.1, 0, 0), the turn
  // about CAD's Z is one about glTF's Y. OpenCASCADE writes the matrix in
  // single precision.
  ASSERT_EQ(matrixB.size(), 16u);
  const double expected[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0.1, 0, 0, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(matrixB[i], expected[i], 1e-7) << i;
  }
  EXPECT_EQ(Validate(Path("assembly.glb")).rfind("errors 0", 0), 0u);
  const MeshContent content = ReadGlb(Path("assembly.glb"));
  EXPECT_EQ(content.triangles, 24u);
}

TEST_F(FerroxCadConvert, UnitOfTheModel) {
  const std::string input = WriteStep("box.step", false);
  const ChildRun run = RunConvert({input, Path("box_m.glb"), "--unit", "m"}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "parts 1, instances 0, assemblies 0, B-rep bodies 1, triangles 12, unit m\n");
  const MeshContent content = ReadGlb(Path("box_m.glb"));
  EXPECT_NEAR(content.max[0], 0.04, 1e-7);  // glTF holds metres whatever the model's unit
}

// The 3DXML reader scales the archive's millimetres into the unit asked
// for, so whatever the model's unit, the GLB holds the bench in metres.
TEST_F(FerroxCadConvert, BenchArchiveInEveryUnitIsWrittenInMetres) {
  const std::string input = WriteBench();
  for (const char* unit : {"mm", "cm", "m", "in"}) {
    SCOPED_TRACE(unit);
    const std::string output = Path(std::string("bench_") + unit + ".glb");
    const ChildRun run = RunConvert({input, output, "--unit", unit}, myFolder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(std::string("B-rep bodies 0, triangles 728, unit ") + unit + "\n"), std::string::npos)
        << run.out;
    const MeshContent content = ReadGlb(output);
    ASSERT_TRUE(content.read);
    EXPECT_EQ(content.triangles, 728u);
    const double min[3] = {-0.7, -0.1, 0}, max[3] = {0.6, 0.1, 0.21};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(content.min[k], min[k], 1e-6) << k;
      EXPECT_NEAR(content.max[k], max[k], 1e-6) << k;
    }
  }
}

TEST_F(FerroxCadConvert, FailuresLeaveNoOutput) {
  const std::string box = WriteStep("box.step", false);
  const std::string empty = Path("empty.step");
  std::ofstream(empty) << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(('empty'),'2;1');\n"
                          "FILE_NAME('empty.step','2027-01-01T00:00:00',(''),(''),'','','');\n"
                          "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\n"
                          "DATA;\nENDSEC;\nEND-ISO-10303-21;\n";
  {
    std::ofstream random(Path("r.step"), std::ios::binary);
    unsigned state = 7;
    for (int i = 0; i < 4096; ++i) {
      state = state * 1103515245 + 12345;
      random.put(static_cast<char>(state >> 16));
    }
    const std::string whole = ReadAll(box);
    std::ofstream(Path("half.step"), std::ios::binary) << whole.substr(0, whole.size() / 2);
  }
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {{Path("missing.step"), Path("a.glb")}, 1,
       "cad-convert: Failed to parse file " + Path("missing.step") + " due to: No such file or directory"},
      {{Path("r.step"), Path("a.glb")}, 1, "cad-convert: Failed to parse file " + Path("r.step") + " due to: "},
      {{Path("half.step"), Path("a.glb")}, 1, "cad-convert: "},
      // A valid file without shape reads as an empty model, which is not written.
      {{empty, Path("a.glb")}, 1, "nothing to write: the model holds no shape"},
      {{box, Path("out.xyz")}, 2, "cad-convert: no writer for extension .xyz"},
      {{box, Path("a.jt")}, 1, "cad-convert: JT_Writer: this format cannot be written in this build"},
      {{box, Path("a.fbx")}, 1, "cad-convert: FBX_Writer: this format cannot be written in this build"},
      {{Path("x.x3d"), Path("a.glb")}, 1, "cad-convert: X3D_Reader: this format cannot be read in this build"},
      {{Path("x.jt"), Path("a.glb")}, 1, "cad-convert: JT_Reader: this format cannot be read in this build"},
      {{Path("x.u3d"), Path("a.glb")}, 1, "cad-convert: U3D_Reader: this format cannot be read in this build"},
      {{Path("x.dae"), Path("a.glb")}, 1, "cad-convert: Collada_Reader: this format cannot be read in this build"},
      {{Path("x.dxf"), Path("a.glb")}, 1, "cad-convert: DXF_Reader: this format cannot be read in this build"},
      {{Path("x.prt"), Path("a.glb")}, 1, "cad-convert: NX_Reader: this format cannot be read in this build"},
      {{Path("x.prt.3"), Path("a.glb")}, 1, "cad-convert: Creo_Reader: this format cannot be read in this build"},
      {{Path("x.SLDPRT"), Path("a.glb")}, 1, "cad-convert: SLD_Reader: this format cannot be read in this build"},
      {{Path("a.CATPart"), Path("a.glb")}, 1, "cad-convert: Failed to parse file " + Path("a.CATPart") + " due to: "},
      {{Path("a.3dxml"), Path("a.glb")}, 1,
       "cad-convert: Failed to parse file " + Path("a.3dxml") + " due to: No such file or directory"},
      {{Path("in.xyz"), Path("a.glb")}, 2, "cad-convert: no reader for extension .xyz"},
      {{Path("Sheet.CATDrawing"), Path("a.glb")}, 1,
       "cad-convert: " + Path("Sheet.CATDrawing") + " is a CATIA V5 drawing: its sheets are 2D views, not a 3D model"},
      {{box}, 2, "usage: cad-convert"},
      {{box, Path("a.glb"), "--granularity", "7"}, 2, "--granularity takes 0, 1 or 2"},
      {{box, Path("a.glb"), "--threads", "0"}, 2, "--threads takes a whole number from 1 to 9999"},
      {{box, Path("a.glb"), "--threads", "-2"}, 2, "--threads takes a whole number from 1 to 9999"},
      {{box, Path("a.glb"), "--threads", "four"}, 2, "--threads takes a whole number from 1 to 9999"},
      {{box, Path("a.glb"), "--threads", "123456"}, 2, "--threads takes a whole number from 1 to 9999"},
  };
  for (const auto& c : cases) {
    const ChildRun run = RunConvert(c.arguments, myFolder);
    EXPECT_EQ(run.status, c.status) << c.arguments[0] << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The failure is said once, by the program: the kit's line that gave its
    // reason is not written beside it.
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("cad-convert: ", 0) == 0 && line.size() > 13) {
        EXPECT_EQ(run.err.find("ferrox error: " + line.substr(13)), std::string::npos) << run.err;
      }
    }
    EXPECT_EQ(run.out, "") << c.arguments[0];
    EXPECT_FALSE(boost::filesystem::exists(Path("a.glb"))) << c.arguments[0];
    for (const char* output : {"out.xyz", "a.jt", "a.fbx"}) {
      EXPECT_FALSE(boost::filesystem::exists(Path(output))) << output;
    }
  }
}

// A 3DXML archive through the reader module beside libFerroxCore.so: its
// polygonal parts are written as they are, with nothing to mesh, and as
// planar faces in STEP.
TEST_F(FerroxCadConvert, BenchArchiveToGlbStlAndStep) {
  const std::string input = WriteBench();
  const ChildRun glb = RunConvert({input, Path("bench.glb"), "--dump"}, myFolder);
  ASSERT_EQ(glb.status, 0) << glb.err;
  EXPECT_NE(glb.out.find("B-rep bodies 0, triangles 728"), std::string::npos) << glb.out;
  // The dump's lines below the first of a part's lines, without their
  // indentation: its representation and that one's appearances (the faces'
  // own colours under the wheel's alpha, the hub's representation colour,
  // none for the bolt, whose material leaves its colour alone).
  const auto below = [&](const std::string& part) {
    std::vector<std::string> lines;
    std::size_t at = glb.out.find(part + "\n");
    if (at == std::string::npos) return lines;
    const std::size_t indent = at - glb.out.rfind('\n', at) - 1;
    for (at = glb.out.find('\n', at) + 1; at < glb.out.size();) {
      const std::size_t end = glb.out.find('\n', at);
      const std::string line = glb.out.substr(at, end - at);
      const std::size_t text = line.find_first_not_of(' ');
      if (text == std::string::npos || text <= indent) break;
      lines.push_back(line.substr(text));
      at = end + 1;
    }
    return lines;
  };
  using Lines = std::vector<std::string>;
  EXPECT_EQ(below("part \"Tyre\""), (Lines{"poly level 0x40 sets 2 triangles 288",
                                            "appearance colour 0.1 0.1 0.1 0.5 sets 1",
                                            "appearance colour 0.2 0.2 0.2 0.5 sets 1"}))
      << glb.out;
  EXPECT_EQ(below("part \"Hub\""), (Lines{"poly level 0x40 sets 1 triangles 64", "appearance colour 0.5 0.5 0.5 1 sets 1"}))
      << glb.out;
  EXPECT_EQ(below("part \"BoltRep\""), (Lines{"poly level 0x40 sets 1 triangles 12"})) << glb.out;
  const MeshContent content = ReadGlb(Path("bench.glb"));
  ASSERT_TRUE(content.read);
  EXPECT_EQ(content.triangles, 728u);
  EXPECT_EQ(Validate(Path("bench.glb")).rfind("errors 0", 0), 0u) << Validate(Path("bench.glb"));
  // Instance nodes by their names (the nut's in its UTF-8 bytes), the hidden
  // bolt absent; Bolt.2's red and the tyre's half-transparent colours.
  const nlohmann::json json = GlbJson(Path("bench.glb"));
  std::set<std::string> names;
  for (const auto& node : json["nodes"]) {
    if (node.contains("name")) names.insert(node["name"].get<std::string>());
  }
  for (const char* name : {"Wheel.1", "Wheel.2", "\xC3\x89" "crou.1", "Bolt.2"}) EXPECT_TRUE(names.count(name)) << name;
  EXPECT_FALSE(names.count("Bolt.3"));
  std::set<std::vector<double>> colours;
  for (const auto& material : json["materials"]) {
    colours.insert(material["pbrMetallicRoughness"]["baseColorFactor"].get<std::vector<double>>());
  }
  EXPECT_TRUE(colours.count({1, 0, 0, 1}));
  EXPECT_TRUE(colours.count({0.5, 0.5, 0.5, 1}));
  bool halfTransparent = false;
  for (const auto& colour : colours) halfTransparent |= std::fabs(colour[3] - 0.5) < 1e-6;
  EXPECT_TRUE(halfTransparent);

  // Flattened to world space by glTF-Transform, the GLB's multiset of
  // (triangle, base colour) is the fixture's: each part's triangles under
  // its instance's placement (the first wheel's from the default view),
  // the hub in its representation's grey, the tyre's two face colours under
  // the first wheel's alpha in both wheels, the nut in the writer's default
  // material (no material) and the second bolt red; in metres, turned from
  // the archive's Z up to glTF's Y up.
  {
    const FlatGlb flat = FlattenGlb(Path("bench.glb"));
    EXPECT_EQ(flat.failed, "");
    struct Placement {
      bool turned;  // 180 degrees about Z
      std::array<double, 3> translation;
    };
    std::vector<FlatTriangle> expected;
    const auto add = [&](const char* part, int face, const Placement& at,
                         const std::optional<std::array<double, 4>>& colour) {
      for (const auto& triangle : ferrox::testing::DS3DXMLTest_Documents::BenchTriangles(part, face)) {
        FlatTriangle placed;
        placed.colour = colour;
        for (int k = 0; k < 3; ++k) {
          const double sign = at.turned ? -1.0 : 1.0;
          const double x = sign * triangle[k][0] + at.translation[0];
          const double y = sign * triangle[k][1] + at.translation[1];
          const double z = triangle[k][2] + at.translation[2];
          placed.corners[k] = {x / 1000, z / 1000, -y / 1000};
        }
        expected.push_back(placed);
      }
    };
    using Colour = std::array<double, 4>;
    for (const Placement& wheel : {Placement{false, {-600, 0, 0}}, Placement{true, {500, 0, 0}}}) {
      add("Hub", 0, wheel, Colour{0.5, 0.5, 0.5, 1});
      add("Tyre", 0, wheel, Colour{0.1, 0.1, 0.1, 0.5});
      add("Tyre", 1, wheel, Colour{0.2, 0.2, 0.2, 0.5});
    }
    add("BoltRep", 0, Placement{false, {0, 0, 100}}, std::nullopt);
    add("BoltRep", 0, Placement{false, {0, 0, 200}}, Colour{1, 0, 0, 1});
    ASSERT_EQ(expected.size(), 728u);
    // 1e-6 of the bench's 1.3 m extent.
    const double tolerance = 1.3e-6;
    const auto close = [&](const std::array<double, 3>& a, const std::array<double, 3>& b) {
      return std::fabs(a[0] - b[0]) <= tolerance && std::fabs(a[1] - b[1]) <= tolerance &&
             std::fabs(a[2] - b[2]) <= tolerance;
    };
    const auto same = [&](const FlatTriangle& a, const FlatTriangle& b) {
      if (a.colour.has_value() != b.colour.has_value()) return false;
      for (int c = 0; a.colour && c < 4; ++c) {
        if (std::fabs((*a.colour)[c] - (*b.colour)[c]) > 1e-6) return false;
      }
      std::array<int, 3> order = {0, 1, 2};
      do {
        if (close(a.corners[0], b.corners[order[0]]) && close(a.corners[1], b.corners[order[1]]) &&
            close(a.corners[2], b.corners[order[2]])) {
          return true;
        }
      } while (std::next_permutation(order.begin(), order.end()));
      return false;
    };
    std::vector<bool> used(expected.size(), false);
    std::size_t unmatched = 0;
    for (const FlatTriangle& triangle : flat.triangles) {
      bool found = false;
      for (std::size_t i = 0; i < expected.size() && !found; ++i) {
        if (!used[i] && same(triangle, expected[i])) used[i] = found = true;
      }
      unmatched += found ? 0 : 1;
    }
    EXPECT_EQ(flat.triangles.size(), expected.size());
    EXPECT_EQ(unmatched, 0u);
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
  }

  const ChildRun stl = RunConvert({input, Path("bench.stl")}, myFolder);
  ASSERT_EQ(stl.status, 0) << stl.err;
  const Handle(Poly_Triangulation) mesh = RWStl::ReadFile(Path("bench.stl").c_str(), Message_ProgressRange());
  ASSERT_FALSE(mesh.IsNull());
  EXPECT_EQ(mesh->NbTriangles(), 728);
  Bnd_Box box;
  for (int n = 1; n <= mesh->NbNodes(); ++n) box.Add(mesh->Node(n));
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  EXPECT_NEAR(x0, -700, 1e-3);
  EXPECT_NEAR(x1, 600, 1e-3);
  EXPECT_NEAR(z1, 210, 1e-3);

  // STEP holds the triangles as planar faces (OpenCASCADE writes no
  // tessellated STEP), in the same box.
  const ChildRun step = RunConvert({input, Path("bench.step")}, myFolder);
  ASSERT_EQ(step.status, 0) << step.err;
  STEPCAFControl_Reader stepReader;
  ASSERT_EQ(stepReader.ReadFile(Path("bench.step").c_str()), IFSelect_RetDone);
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  ASSERT_TRUE(stepReader.Transfer(document));
  TDF_LabelSequence free;
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetFreeShapes(free);
  ASSERT_EQ(free.Length(), 1);
  const TopoDS_Shape read = XCAFDoc_DocumentTool::ShapeTool(document->Main())->GetShape(free.Value(1));
  int faces = 0;
  for (TopExp_Explorer face(read, TopAbs_FACE); face.More(); face.Next()) ++faces;
  EXPECT_EQ(faces, 728);
  Bnd_Box stepBox;
  BRepBndLib::AddOptimal(read, stepBox, false, false);
  stepBox.Get(x0, y0, z0, x1, y1, z1);
  EXPECT_NEAR(x0, -700, 1e-3);
  EXPECT_NEAR(x1, 600, 1e-3);
  EXPECT_NEAR(z1, 210, 1e-3);
  document->Close();
}

// A sub-assembly used twice at each of 18 levels down to one cube part:
// its 2^18 paths are written as one mesh and a node for each element of
// each path (the reference holding the cube's representation is an
// assembly of its own above the part), every path at its own place,
// validator-clean, within seconds (a mesh per path took half a minute in
// the optimised program).
TEST_F(FerroxCadConvert, SharedSubAssembliesToGlbAreOneMeshPerPart) {
  using ferrox::testing::DS3DXMLTest_Documents;
  const int levels = 18;
  std::string structure = "<ProductStructure root=\"1\">\n";
  for (int level = 1; level <= levels + 1; ++level) {
    structure += "<Reference3D id=\"" + std::to_string(level) + "\" name=\"level " + std::to_string(level) + "\"/>\n";
  }
  structure += "<ReferenceRep id=\"1000\" name=\"Cube\" format=\"TESSELLATED\" associatedFile=\"urn:3DXML:Cube.3DRep\"/>\n"
               "<InstanceRep id=\"1001\" name=\"Cube.1\"><IsAggregatedBy>" + std::to_string(levels + 1) +
               "</IsAggregatedBy><IsInstanceOf>1000</IsInstanceOf></InstanceRep>\n";
  int id = 2000;
  for (int level = 1; level <= levels; ++level) {
    // The second copy of each level moves by its own power of two (mm).
    for (const int offset : {0, 1 << (level - 1)}) {
      structure += "<Instance3D id=\"" + std::to_string(id++) + "\" name=\"" + (offset ? "b" : "a") +
                   "\"><IsAggregatedBy>" + std::to_string(level) + "</IsAggregatedBy><IsInstanceOf>" +
                   std::to_string(level + 1) + "</IsInstanceOf><RelativeMatrix>1 0 0 0 1 0 0 0 1 " +
                   std::to_string(offset) + " 0 0</RelativeMatrix></Instance3D>\n";
    }
  }
  structure += "</ProductStructure>";
  DS3DXMLTest_Documents::Face face;
  face.Triangles = DS3DXMLTest_Documents::Indices({0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                                   1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7});
  const std::string cube = DS3DXMLTest_Documents::Representation(DS3DXMLTest_Documents::Bag(DS3DXMLTest_Documents::PolygonalRep(
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {face})));
  const std::vector<std::uint8_t> archive = ferrox::testing::DS3DXMLTest_ZipWriter::Make(
      {{"Manifest.xml", DS3DXMLTest_Documents::Manifest("Shared.3dxml")},
       {"Shared.3dxml", DS3DXMLTest_Documents::Model(structure)},
       {"Cube.3DRep", cube}});
  std::ofstream(Path("shared.3dxml"), std::ios::binary)
      .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  const auto start = std::chrono::steady_clock::now();
  const ChildRun run = RunConvert({Path("shared.3dxml"), Path("shared.glb")}, myFolder);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "parts 262144, instances 786430, assemblies 524287, B-rep bodies 0, triangles 3145728, unit mm\n");
  EXPECT_LT(seconds, 15.0);
  const std::string command =
      "NODE_PATH='" FERROX_NODE_MODULES "' node '" FERROX_GLB_STRUCTURE "' '" + Path("shared.glb") + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string structureLine;
  char buffer[256];
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) structureLine += buffer;
  ::pclose(pipe);
  EXPECT_EQ(structureLine, "meshes 1 nodes 786431 leaves 262144 places 262144\n");
  EXPECT_EQ(Validate(Path("shared.glb")).rfind("errors 0", 0), 0u) << Validate(Path("shared.glb"));
}

TEST_F(FerroxCadConvert, BoxToObjAndStl) {
  const std::string input = WriteStep("box.step", false);
  for (const char* name : {"box.obj", "box.stl"}) {
    const ChildRun run = RunConvert({input, Path(name)}, myFolder);
    ASSERT_EQ(run.status, 0) << name << run.err;
    EXPECT_EQ(run.out, "parts 1, instances 0, assemblies 0, B-rep bodies 1, triangles 12, unit mm\n");
  }
  const Handle(Poly_Triangulation) stl = RWStl::ReadFile(Path("box.stl").c_str(), Message_ProgressRange());
  ASSERT_FALSE(stl.IsNull());
  EXPECT_EQ(stl->NbTriangles(), 12);
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  RWObj_CafReader reader;
  reader.SetDocument(document);
  ASSERT_TRUE(reader.Perform(Path("box.obj").c_str(), Message_ProgressRange()));
  std::size_t triangles = 0;
  for (TopExp_Explorer faces(reader.SingleShape(), TopAbs_FACE); faces.More(); faces.Next()) {
    TopLoc_Location location;
    triangles += BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location)->NbTriangles();
  }
  document->Close();
  EXPECT_EQ(triangles, 12u);
  // The colour in the material file beside it.
  EXPECT_NE(ReadAll(Path("box.mtl")).find("Kd 1.000000 0.000000 0.000000"), std::string::npos) << ReadAll(Path("box.mtl"));
}

// The free shapes' structure as OpenCASCADE reads a STEP file: names,
// placements, per solid volume.
struct StepTree {
  std::vector<std::string> names;
  std::vector<gp_Trsf> placements;
  std::vector<double> volumes;
  double boxSize[3] = {0, 0, 0};
};

std::string LabelName(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  return label.FindAttribute(TDataStd_Name::GetID(), name) ? TCollection_AsciiString(name->Get()).ToCString() : "";
}

StepTree ReadStep(const std::string& path) {
  StepTree tree;
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  STEPCAFControl_Reader reader;
  reader.SetNameMode(true);
  reader.SetColorMode(true);
  EXPECT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
  EXPECT_TRUE(reader.Transfer(document));
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  TDF_LabelSequence roots;
  shapes->GetFreeShapes(roots);
  for (const TDF_Label& root : roots) {
    tree.names.push_back(LabelName(root));
    TDF_LabelSequence components;
    XCAFDoc_ShapeTool::GetComponents(root, components);
    for (const TDF_Label& component : components) {
      tree.names.push_back(LabelName(component));
      tree.placements.push_back(XCAFDoc_ShapeTool::GetLocation(component).Transformation());
      TDF_Label referred;
      XCAFDoc_ShapeTool::GetReferredShape(component, referred);
      tree.names.push_back(LabelName(referred));
    }
    const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(root);
    GProp_GProps properties;
    BRepGProp::VolumeProperties(shape, properties);
    tree.volumes.push_back(properties.Mass());
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    double xMin, yMin, zMin, xMax, yMax, zMax;
    box.Get(xMin, yMin, zMin, xMax, yMax, zMax);
    tree.boxSize[0] = xMax - xMin;
    tree.boxSize[1] = yMax - yMin;
    tree.boxSize[2] = zMax - zMin;
  }
  document->Close();
  return tree;
}

TEST_F(FerroxCadConvert, AssemblyToStepKeepsStructureNamesAndPlacements) {
  const std::string input = WriteStep("assembly.step", true);
  const ChildRun run = RunConvert({input, Path("out.step")}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  const StepTree original = ReadStep(input);
  const StepTree written = ReadStep(Path("out.step"));
  EXPECT_EQ(written.names, (std::vector<std::string>{"Top", "A", "Box", "B", "Box"}));
  EXPECT_EQ(written.names, original.names);
  ASSERT_EQ(written.placements.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    for (int row = 1; row <= 3; ++row) {
      for (int column = 1; column <= 4; ++column) {
        EXPECT_NEAR(written.placements[i].Value(row, column), original.placements[i].Value(row, column), 1e-9);
      }
    }
  }
  ASSERT_EQ(written.volumes.size(), 1u);
  EXPECT_NEAR(written.volumes[0], original.volumes[0], 1e-7 * original.volumes[0]);
}

TEST_F(FerroxCadConvert, StepInMetresReadsBackInMillimetres) {
  const std::string input = WriteStep("box.step", false);
  const ChildRun run = RunConvert({input, Path("box_m.step"), "--unit", "m"}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "parts 1, instances 0, assemblies 0, B-rep bodies 1, triangles 12, unit m\n");
  const StepTree written = ReadStep(Path("box_m.step"));
  EXPECT_NEAR(written.boxSize[0], 40, 1e-6);
  EXPECT_NEAR(written.boxSize[1], 30, 1e-6);
  EXPECT_NEAR(written.boxSize[2], 20, 1e-6);
}

TEST_F(FerroxCadConvert, GranularityRefinesTheMeshWithinItsDeflection) {
  // A cylinder r 10, h 30: diagonal of its box sqrt(20^2 + 20^2 + 30^2).
  Handle(TDocStd_Document) document;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
  const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(10, 30).Shape();
  XCAFDoc_DocumentTool::ShapeTool(document->Main())->AddShape(cylinder, false);
  STEPCAFControl_Writer writer;
  writer.Transfer(document, STEPControl_AsIs);
  ASSERT_EQ(writer.Write(Path("cylinder.step").c_str()), IFSelect_RetDone);
  document->Close();
  const double diagonal = std::sqrt(20.0 * 20 + 20 * 20 + 30 * 30);
  const double factors[3] = {1.0 / 250, 1.0 / 1000, 1.0 / 4000};
  int previous = 0;
  for (int g = 0; g <= 2; ++g) {
    const std::string stl = Path("c" + std::to_string(g) + ".stl");
    const ChildRun run = RunConvert({Path("cylinder.step"), stl, "--granularity", std::to_string(g)}, myFolder);
    ASSERT_EQ(run.status, 0) << run.err;
    const Handle(Poly_Triangulation) mesh = RWStl::ReadFile(stl.c_str(), Message_ProgressRange());
    ASSERT_FALSE(mesh.IsNull());
    EXPECT_GT(mesh->NbTriangles(), previous) << g;
    previous = mesh->NbTriangles();
    // Triangle centroids (a sample) lie within the deflection of the B-rep;
    // the vertices lie on it.
    const double deflection = diagonal * factors[g];
    const int step = std::max(1, mesh->NbTriangles() / 40);
    for (int t = 1; t <= mesh->NbTriangles(); t += step) {
      int a, b, c;
      mesh->Triangle(t).Get(a, b, c);
      const gp_XYZ centroid = (mesh->Node(a).XYZ() + mesh->Node(b).XYZ() + mesh->Node(c).XYZ()) / 3;
      BRepExtrema_DistShapeShape toCentroid(cylinder, BRepBuilderAPI_MakeVertex(gp_Pnt(centroid)).Vertex());
      ASSERT_TRUE(toCentroid.IsDone());
      EXPECT_LE(toCentroid.Value(), deflection * 1.01 + 1e-6) << g << " " << t;
      BRepExtrema_DistShapeShape toVertex(cylinder, BRepBuilderAPI_MakeVertex(mesh->Node(a)).Vertex());
      EXPECT_LE(toVertex.Value(), 1e-4) << g << " " << t;
    }
  }
}

}  // namespace ferrox_cad_convert_test
