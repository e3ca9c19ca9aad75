// cad-convert on the formats read besides STEP: the IGES box meshed, the
// VRML box and the committed mesh files written as they are (no meshing),
// each read back by OpenCASCADE with its triangles and bounding box; the
// chair's material colours in its GLB; the STEP box as X3D; the mesh formats
// and IGES without their modules, and the modules each format loads.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CadConvertReadBack.h"
#include "CadConvertRun.h"
#include "kit/Base/Base_Helper.h"
#include "kit/Exchange/Exchange_ModuleLoader.h"
#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_PartWriter.h"

namespace ferrox_cad_convert_mesh_test {

using namespace ferrox_cad_convert_test;

std::string Fixture(const std::string& name) { return std::string(FERROX_FIXTURES_DIR) + "/" + name; }
std::string MeshFile(const std::string& name) { return std::string(FERROX_MESH_FIXTURES_DIR) + "/" + name; }

std::string Summary(std::size_t parts, std::size_t instances, std::size_t assemblies, std::size_t bodies,
                    std::size_t triangles) {
  return "parts " + std::to_string(parts) + ", instances " + std::to_string(instances) + ", assemblies " +
         std::to_string(assemblies) + ", B-rep bodies " + std::to_string(bodies) + ", triangles " +
         std::to_string(triangles) + ", unit mm\n";
}

// The triangles a VRML file's face sets hold (each face ends with -1).
std::size_t VrmlTriangles(const std::string& path) {
  const std::string text = ReadAll(path);
  std::size_t triangles = 0;
  for (std::size_t at = text.find("coordIndex"); at != std::string::npos; at = text.find("coordIndex", at + 1)) {
    const std::size_t end = text.find(']', at);
    for (std::size_t mark = text.find("-1", at); mark < end; mark = text.find("-1", mark + 2)) ++triangles;
  }
  return triangles;
}

class FerroxCadConvertMesh : public testing::Test {
protected:
  void SetUp() override {
    ferrox::Base_Helper::InitStatic();
    myFolder = boost::filesystem::temp_directory_path() /
               ("ferroxCadConvertMesh-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
    boost::filesystem::create_directories(myFolder);
  }
  void TearDown() override { boost::filesystem::remove_all(myFolder); }

  std::string Path(const std::string& name) const { return (myFolder / name).native(); }

  // cad-convert on the input, writing the output in the test's folder, with
  // the environment: it fails, names the message on its standard error and
  // leaves no output file.
  void ExpectRefused(const std::string& input, const std::string& output, const std::string& message,
                     const std::vector<std::pair<std::string, std::string>>& environment, bool broken) const {
    const ChildRun run = RunConvert({input, Path(output)}, myFolder, environment);
    EXPECT_EQ(run.status, 1) << output << (broken ? ", module broken" : ", module missing");
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_FALSE(boost::filesystem::exists(Path(output))) << output;
  }

  boost::filesystem::path myFolder;
};

MeshContent ReadBack(const std::string& path) {
  const std::string extension = path.substr(path.rfind('.') + 1);
  if (extension == "glb") return ReadGlb(path);
  if (extension == "obj") return ReadObj(path);
  return ReadStl(path);
}

// Every output holds the input's triangles; standard output only the
// summary (B-rep bodies 0: nothing was meshed but the IGES box); every GLB
// passes the validator.
TEST_F(FerroxCadConvertMesh, EachFormatIsWrittenWithItsTriangles) {
  const struct {
    std::string input;
    std::string output;
    std::string summary;
    std::size_t triangles;
  } cases[] = {
      {Fixture("box.igs"), "box.glb", Summary(1, 0, 0, 1, 12), 12},
      {Fixture("box.wrl"), "box.obj", Summary(1, 0, 0, 0, 12), VrmlTriangles(Fixture("box.wrl"))},
      {MeshFile("gltf/tests/data/helmet.glb"), "h.glb", Summary(1, 1, 1, 0, 224), 224},
      {MeshFile("gltf/tests/data/helmet.glb"), "h.obj", Summary(1, 1, 1, 0, 224), 224},
      {MeshFile("gltf/tests/data/helmet.glb"), "h.stl", Summary(1, 1, 1, 0, 224), 224},
      {MeshFile("obj/tests/data/armchair.obj"), "a.glb", Summary(4, 4, 1, 0, 48), 48},
      {MeshFile("stl/tests/data/bracket_bin.stl"), "b.obj", Summary(1, 1, 1, 0, 24), 24},
      {MeshFile("ply/tests/data/bust_scan.ply"), "s.glb", Summary(1, 1, 1, 0, 96), 96},
      {MeshFile("fbx/tests/data/blender_character.fbx"), "c.glb", Summary(3, 3, 1, 0, 132), 132},
  };
  for (const auto& c : cases) {
    const ChildRun run = RunConvert({c.input, Path(c.output)}, myFolder);
    ASSERT_EQ(run.status, 0) << c.input << "\n" << run.err;
    EXPECT_EQ(run.out, c.summary) << c.input;
    const MeshContent content = ReadBack(Path(c.output));
    EXPECT_TRUE(content.read) << c.output;
    EXPECT_EQ(content.triangles, c.triangles) << c.input << " -> " << c.output;
    if (c.output.size() > 4 && c.output.substr(c.output.size() - 4) == ".glb") {
      const std::string report = Validate(Path(c.output));
      EXPECT_EQ(report.rfind("errors 0", 0), 0u) << c.output << ": " << report;
    }
  }
  // The IGES box in glTF's metres.
  const MeshContent box = ReadGlb(Path("box.glb"));
  const double size[3] = {0.04, 0.03, 0.02};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(box.min[k], 0, 1e-7) << k;
    EXPECT_NEAR(box.max[k], size[k], 1e-7) << k;
  }
  // The character's three meshes.
  EXPECT_EQ(GlbJson(Path("c.glb"))["meshes"].size(), 3u);
}

// The helmet as OpenCASCADE reads it (metres, turned to Z up) is the box of
// every output within float rounding: the GLB in metres, OBJ and STL in the
// model's millimetres. A turn lost or made twice on the way would swap or
// mirror the axes.
TEST_F(FerroxCadConvertMesh, TheHelmetKeepsItsBoundingBoxInEveryOutput) {
  const std::string input = MeshFile("gltf/tests/data/helmet.glb");
  const MeshContent original = ReadGlb(input);
  ASSERT_TRUE(original.read);
  ASSERT_EQ(original.triangles, 224u);
  for (const std::string output : {"h.glb", "h.obj", "h.stl"}) {
    const ChildRun run = RunConvert({input, Path(output)}, myFolder);
    ASSERT_EQ(run.status, 0) << run.err;
    const MeshContent written = ReadBack(Path(output));
    const double factor = output == "h.glb" ? 1.0 : 1000.0;
    for (int k = 0; k < 3; ++k) {
      const double extent = (original.max[k] - original.min[k]) * factor;
      ASSERT_GT(extent, 0) << k;
      EXPECT_NEAR(written.min[k], original.min[k] * factor, 1e-6 * extent) << output << " " << k;
      EXPECT_NEAR(written.max[k], original.max[k] * factor, 1e-6 * extent) << output << " " << k;
    }
  }
}

// The chair's materials as the optimiser reads its MTL: wood and the
// half-transparent leather by their Kd and d; the fabric's Kd goes with an
// opaque map_Kd, so its base colour is the texture's, which the kit does not
// carry: its parts take glTF's default white material.
TEST_F(FerroxCadConvertMesh, TheChairsPartsKeepTheirMaterialsBaseColours) {
  const ChildRun run = RunConvert({MeshFile("obj/tests/data/armchair.obj"), Path("a.glb")}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json json = GlbJson(Path("a.glb"));
  std::map<std::string, std::vector<double>> colours;
  for (const auto& mesh : json["meshes"]) {
    ASSERT_EQ(mesh["primitives"].size(), 1u);
    const auto& primitive = mesh["primitives"][0];
    std::vector<double> colour = {1, 1, 1, 1};
    if (primitive.contains("material")) {
      const auto& material = json["materials"][primitive["material"].get<int>()];
      colour = material["pbrMetallicRoughness"]["baseColorFactor"].get<std::vector<double>>();
    }
    colours[mesh["name"].get<std::string>()] = colour;
  }
  const std::map<std::string, std::vector<double>> expected = {
      {"seat", {1, 1, 1, 1}},
      {"back", {1, 1, 1, 1}},
      {"arm_left", {0.5, 0.3, 0.1, 1}},
      {"arm_right", {0.2, 0.1, 0.05, 0.5}},
  };
  ASSERT_EQ(colours.size(), expected.size());
  for (const auto& [name, colour] : expected) {
    ASSERT_EQ(colours[name].size(), 4u) << name;
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(colours[name][k], colour[k], 1e-6) << name << " " << k;
  }
}

// X3D: a well-formed document whose binary geometry beside it holds the
// box's 12 triangles, as 36 corners of three floats.
TEST_F(FerroxCadConvertMesh, TheStepBoxAsX3d) {
  const ChildRun run = RunConvert({Fixture("box.step"), Path("box.x3d")}, myFolder);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Summary(1, 0, 0, 1, 12));
  EXPECT_EQ(std::system(("xmllint --noout '" + Path("box.x3d") + "'").c_str()), 0);
  const std::string document = ReadAll(Path("box.x3d"));
  EXPECT_NE(document.find("vertexCount='36'"), std::string::npos) << document;
  EXPECT_NE(document.find("primType='\"TRIANGLES\"'"), std::string::npos) << document;
  EXPECT_EQ(ReadAll(Path("binGeo/positions.bin")).size(), 36u * 3 * sizeof(float));
}

// The loader's report of the files it opens (LD_DEBUG=files) names every
// library a run loads: a format loads the module that reads it and the
// libraries that module needs, and no other module; writing STEP loads the
// STEP module.
TEST_F(FerroxCadConvertMesh, EachFormatLoadsOnlyItsOwnModule) {
  const std::vector<std::pair<std::string, std::string>> traced = {{"LD_DEBUG", "files"}};
  const std::vector<std::string> mesh = {"libFerroxMeshFormats.so", "libembree3.so", "libdraco.so", "libopenctm.so"};
  const std::vector<std::string> iges = {"libFerroxIGES.so", "libTKIGES.so", "libTKXDEIGES.so"};
  const std::vector<std::string> step = {"libFerroxSTEP.so", "libTKSTEP.so", "libTKSTEPBase.so", "libTKXDESTEP.so"};
  const auto join = [](std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  const std::vector<std::string> all = join(join(mesh, iges), step);
  // An Inventor part of one box, read through its reader module.
  const std::string part = Path("box.ipt");
  {
    using ferrox::internal::ACISTest_Writer;
    using PartWriter = ferrox::internal::INVTest_PartWriter;
    ACISTest_Writer acis;
    acis.Box(19, {1, 2, 3, 4, 5, 6}, 4, 3, 2);
    PartWriter::Part box;
    PartWriter::Body body;
    body.id = 19;
    box.bodies.push_back(body);
    box.acis = acis.Finish();
    ferrox::internal::INVTest_AssemblyWriter::WriteFile(part, PartWriter::Write(box));
  }
  const struct {
    std::string input;
    std::string output;
    std::vector<std::string> loaded;
    std::vector<std::string> notLoaded;
  } runs[] = {
      {Fixture("box.step"), "out.glb", step, join(mesh, iges)},
      {Fixture("box.wrl"), "out.glb", {}, all},
      {Fixture("box.wrl"), "out.stp", step, join(mesh, iges)},
      {Fixture("box.igs"), "out.glb", iges, join(mesh, step)},
      {MeshFile("obj/tests/data/armchair.obj"), "out.glb", mesh, join(iges, step)},
      {part, "out.glb", {"libFerroxINV.so"}, join(all, {"libTKXSBase.so"})},
  };
  for (const auto& run : runs) {
    const ChildRun child = RunConvert({run.input, Path(run.output)}, myFolder, traced);
    ASSERT_EQ(child.status, 0) << run.input << child.err;
    EXPECT_NE(child.err.find("libFerroxCore.so"), std::string::npos) << run.input;  // the trace is there
    for (const std::string& library : run.loaded) {
      EXPECT_NE(child.err.find(library), std::string::npos) << run.input << " does not load " << library;
    }
    for (const std::string& library : run.notLoaded) {
      EXPECT_EQ(child.err.find(library), std::string::npos) << run.input << " loads " << library;
    }
  }
}

namespace {

// Copies of the kit core's libraries into the folder, and the environment
// that has cad-convert load the core from there.
std::vector<std::pair<std::string, std::string>> CoreCopy(const boost::filesystem::path& folder,
                                                          const std::vector<std::string>& libraries) {
  boost::filesystem::create_directories(folder);
  for (const std::string& library : libraries) {
    boost::filesystem::copy_file(ferrox::Exchange_ModuleLoader::CoreFolder() + "/" + library, folder / library);
  }
  return {{"LD_LIBRARY_PATH", folder.native()}};
}

}  // namespace

// A kit core whose folder has the STEP module but no mesh format or IGES
// module, or files of their names that are no libraries: reading or writing
// a mesh format, or reading IGES, fails with the loader's message, and a
// STEP conversion still works.
TEST_F(FerroxCadConvertMesh, MeshFormatsAndIgesFailClearlyWithoutTheirModules) {
  const boost::filesystem::path core = myFolder / "core";
  const auto alone = CoreCopy(core, {"libFerroxCore.so.1", "libFerroxSTEP.so"});
  const std::string notInstalled = "the mesh format module libFerroxMeshFormats.so is not installed beside "
                                   "libFerroxCore.so";
  for (const bool broken : {false, true}) {
    if (broken) {
      std::ofstream((core / "libFerroxMeshFormats.so").native()) << "not a library\n";
      std::ofstream((core / "libFerroxIGES.so").native()) << "not a library\n";
    }
    const ChildRun step = RunConvert({Fixture("box.step"), Path("box.glb")}, myFolder, alone);
    EXPECT_EQ(step.status, 0) << step.err;
    EXPECT_EQ(step.out, Summary(1, 0, 0, 1, 12));
    ExpectRefused(MeshFile("obj/tests/data/armchair.obj"), "a.glb", "cad-convert: OBJ_Reader: " + notInstalled, alone,
                  broken);
    ExpectRefused(Fixture("box.step"), "box.x3d", "X3D_Writer: " + notInstalled, alone, broken);
    ExpectRefused(Fixture("box.igs"), "i.glb",
                  "cad-convert: IGES_Reader: the reader module libFerroxIGES.so is not installed beside "
                  "libFerroxCore.so",
                  alone, broken);
  }
}

// A kit core whose folder has no STEP module, or a file of its name that is
// no library: reading STEP and writing STEP fail with the loader's message
// and leave no output, and a VRML conversion to GLB still works.
TEST_F(FerroxCadConvertMesh, StepFailsClearlyWithoutItsModule) {
  const boost::filesystem::path core = myFolder / "core";
  const auto alone = CoreCopy(core, {"libFerroxCore.so.1"});
  const std::string notInstalled = "the STEP module libFerroxSTEP.so is not installed beside libFerroxCore.so";
  for (const bool broken : {false, true}) {
    if (broken) {
      std::ofstream((core / "libFerroxSTEP.so").native()) << "not a library\n";
    }
    const ChildRun vrml = RunConvert({Fixture("box.wrl"), Path("box.glb")}, myFolder, alone);
    EXPECT_EQ(vrml.status, 0) << vrml.err;
    EXPECT_TRUE(boost::filesystem::exists(Path("box.glb")));
    ExpectRefused(Fixture("box.step"), "s.glb", "cad-convert: STEP_Reader: " + notInstalled, alone, broken);
    ExpectRefused(Fixture("box.wrl"), "box.stp", "STEP_Writer: " + notInstalled, alone, broken);
  }
}

}  // namespace ferrox_cad_convert_mesh_test
