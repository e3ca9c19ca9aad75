// The invisible-geometry removal and the QA report through the tsnx program.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "BakeModels.h"
#include "ChildProcess.h"
#include "FormatFixtures.h"
#include "GlbFiles.h"
#include "material/Material.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

using tsnx::test::contains;
using tsnx::test::nestedBoxes;

// Closed boxes (12 outward triangles each) of the given corners and sides.
std::string boxesObj(const std::vector<std::array<double, 4>>& boxes) {
  std::ostringstream obj;
  int base = 1;
  for (const auto& b : boxes) {
    for (int k = 0; k < 8; ++k) {
      obj << "v " << b[0] + b[3] * (k & 1) << " " << b[1] + b[3] * ((k >> 1) & 1) << " "
          << b[2] + b[3] * ((k >> 2) & 1) << "\n";
    }
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) obj << "f " << base + f[0] << " " << base + f[1] << " " << base + f[2] << "\n";
    base += 8;
  }
  return obj.str();
}

int faceCount(const std::string& path) {
  std::istringstream in(readText(path));
  std::string line;
  int faces = 0;
  while (std::getline(in, line)) faces += line.rfind("f ", 0) == 0;
  return faces;
}

const std::vector<std::string> kFastViews = {"-s", "visibility:quality", "fast", "-s", "rendering:imageWidth", "96",
                                             "-s", "rendering:imageHeight", "96"};

TEST(VisibilityCommandsEndToEnd, EnclosedBoxIsRemoved) {
  const std::string folder = makeScratchFolder("invisible_geometry");
  writeText(folder + "/nested.obj", boxesObj({{0, 0, 0, 2}, {0.75, 0.75, 0.75, 0.5}}));
  std::vector<std::string> args = kFastViews;
  for (const char* a : {"-i", "nested.obj", "--remove_invisible_geometry", "-e", "out/n.obj"}) args.push_back(a);
  const auto run = runTsnx(folder, args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "Computing triangle visibility for mesh 1/1.\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "Removed 12 invisible triangles from all opaque meshes combined.\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "Removed 12 triangles from all meshes combined.\n")) << run.out;
  EXPECT_EQ(faceCount(folder + "/out/n.obj"), 12);
}

TEST(VisibilityCommandsEndToEnd, MessagesAndEmptyStack) {
  const std::string folder = makeScratchFolder("invisible_messages");
  writeText(folder + "/box.obj", boxesObj({{0, 0, 0, 1}}));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string part;
  };
  const std::vector<Case> cases = {
      {{"--remove_invisible_geometry"}, 1, "Unable to remove invisible geometry: no asset available!"},
      {{"--qa", "q.json"}, 1, "There must be at least two meshes to compare."},
      {{"-i", "box.obj", "--qa", "q.json"}, 1, "There must be at least two meshes to compare."},
      // An unknown quality word is stored and read as "default" by the removal.
      {{"-s", "rendering:imageWidth", "64", "-s", "rendering:imageHeight", "64", "-s", "visibility:quality", "Default",
        "-i", "box.obj", "--remove_invisible_geometry"},
       0,
       "Unknown setting for visibility:quality ('Default'). Using default setting."},
  };
  for (const Case& c : cases) {
    const auto run = runTsnx(folder, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE(contains(run.out + run.err, c.part)) << run.out << run.err;
  }
}

TEST(VisibilityCommandsEndToEnd, QAReportComparesTheTopWithTheAssetBelow) {
  const std::string folder = makeScratchFolder("qa_report");
  writeText(folder + "/box.obj", boxesObj({{0, 0, 0, 1}}));
  writeText(folder + "/small.obj", boxesObj({{0.25, 0.25, 0.25, 0.5}}));
  const std::vector<std::string> resolution = {"-s", "qa:silhouette_resolution", "48"};
  struct Case {
    std::vector<std::string> inputs;
    bool identical;
  };
  for (const Case& c : {Case{{"-i", "box.obj", "--duplicate"}, true}, Case{{"-i", "box.obj", "-i", "small.obj"}, false}}) {
    std::vector<std::string> args = resolution;
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    args.push_back("--qa");
    args.push_back("q.json");
    const auto run = runTsnx(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* line : {"Creating QA report.\n", " - Average silhouette change: ", " - Maximum silhouette change: ",
                             " - Average depth error      : ", " - Maximum depth error      : "}) {
      EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
    }
    const std::string text = readText(folder + "/q.json");
    const nlohmann::json report = nlohmann::json::parse(text);
    ASSERT_EQ(report.size(), 3u);
    EXPECT_LT(text.find("avg_depth_error"), text.find("avg_silh_change"));
    EXPECT_LT(text.find("avg_silh_change"), text.find("max_silh_change"));
    if (c.identical) {
      EXPECT_EQ(report["avg_depth_error"].get<double>(), 0.0);
      EXPECT_EQ(report["avg_silh_change"].get<double>(), 0.0);
      EXPECT_EQ(report["max_silh_change"].get<double>(), 0.0);
      EXPECT_TRUE(contains(run.out, " - Average silhouette change: 0%\n")) << run.out;
    } else {
      // The half-size box covers about a quarter of the reference's outline.
      EXPECT_GT(report["avg_silh_change"].get<double>(), 0.5);
      EXPECT_LE(report["max_silh_change"].get<double>(), 1.0);
    }
  }
}

// One mesh of a 2-unit box and a small box beside it (x 4.9 to 5.1), shown
// by two nodes: the second turns it half a turn about the line x = 3, y = 1,
// so that each copy's small box sits in the middle of the other copy's large
// box.
tsnx::Asset crossedInstances() {
  tsnx::Asset asset;
  auto mesh = tsnx::test::box({0.0, 0.0, 0.0}, {2.0, 2.0, 2.0}, false);
  const auto small = tsnx::test::box({4.9, 0.9, 0.9}, {5.1, 1.1, 1.1}, false);
  const auto offset = std::uint32_t(mesh->positions->size() / 3);
  mesh->positions->append(small->positions->data(), small->positions->size());
  mesh->normals.append(small->normals.data(), small->normals.size());
  for (const std::uint32_t i : small->indices) mesh->indices.push_back(offset + i);
  mesh->normalIndices = mesh->indices;
  asset.meshes.push_back(mesh);
  mesh->setMaterial(asset.addMaterial(std::make_shared<tsnx::Material>()));
  tsnx::Node turned;
  turned.meshIndex = 0;
  turned.matrix.diagonal() << -1.0, -1.0, 1.0, 1.0;
  turned.matrix.col(3).head<2>() << 6.0, 2.0;
  asset.root.children.resize(1);
  asset.root.children[0].meshIndex = 0;
  asset.root.children.push_back(turned);
  return asset;
}

// Where removal must keep every triangle: an animated asset is skipped, only
// opaque meshes hide anything, and a mesh tested alone cannot hide itself
// when it is convex. A mesh shown twice is left out of the global scene, and
// tested alone it loses only what none of its copies shows.
TEST(VisibilityCommandsEndToEnd, AnimatedBlendedAndPerMeshAssetsKeepEveryTriangle) {
  const std::string folder = makeScratchFolder("invisible_kept");
  tsnx::testing::writeGlb(nestedBoxes(tsnx::Material::Blend), folder + "/blended.glb");
  tsnx::testing::writeGlb(nestedBoxes(tsnx::Material::Opaque), folder + "/nested.glb");
  tsnx::testing::writeGlb(crossedInstances(), folder + "/instanced.glb");
  ASSERT_EQ(tsnx::testing::glbJson(folder + "/instanced.glb")["nodes"].size(), 2u);
  const nlohmann::json blended = tsnx::testing::glbJson(folder + "/blended.glb");
  ASSERT_FALSE(blended["materials"].empty());
  for (const auto& material : blended["materials"]) ASSERT_EQ(material.value("alphaMode", ""), "BLEND");
  const std::string helmet = tsnx::testing::kFormats + "/gltf/tests/data/helmet.glb";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> lines;
    std::size_t removed = 0;
  };
  const std::vector<Case> cases = {
      {"animated", {}, helmet,
       {"Skipping removal of invisible geometry since the asset contains animations.\n"}},
      {"blended", {}, "blended.glb", {"Removed 0 triangles from all meshes combined.\n"}},
      {"per mesh", {"-s", "visibility:perMesh", "true"}, "nested.glb",
       {"Computing triangle visibility for mesh 1/2.\n", "Computing triangle visibility for mesh 2/2.\n",
        "Removed 0 triangles from all meshes combined.\n"}},
      // The same boxes in one scene: the inner box goes.
      {"global", {}, "nested.glb", {"Removed 12 triangles from all meshes combined.\n"}, 12},
      {"instanced, global", {}, "instanced.glb", {"Removed 0 triangles from all meshes combined.\n"}},
      // Both copies of the small box are enclosed; every face of the large
      // box is seen in at least one copy.
      {"instanced, per mesh", {"-s", "visibility:perMesh", "true"}, "instanced.glb",
       {"Computing triangle visibility for mesh 1/1.\n", "Removed 12 triangles from all meshes combined.\n"}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = kFastViews;
    args.insert(args.end(), c.args.begin(), c.args.end());
    for (const std::string& a : {std::string("-i"), c.input, std::string("--remove_invisible_geometry"),
                                 std::string("-e"), std::string("out/k.glb")})
      args.push_back(a);
    const auto run = runTsnx(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const std::string& line : c.lines) EXPECT_TRUE(contains(run.out + run.err, line)) << line << run.out << run.err;
    const std::size_t before = tsnx::testing::triangleCount(tsnx::testing::readGlb(
                          c.input == helmet ? helmet : folder + "/" + c.input)),
                      after = tsnx::testing::triangleCount(tsnx::testing::readGlb(folder + "/out/k.glb"));
    EXPECT_EQ(after, before - c.removed);
  }
}

// The QA report's stack and file rows, and the stack order --pop restores.
TEST(VisibilityCommandsEndToEnd, QualityReportStackRows) {
  const std::string folder = makeScratchFolder("qa_rows");
  writeText(folder + "/box.obj", boxesObj({{0, 0, 0, 1}}));
  writeText(folder + "/small.obj", boxesObj({{0.25, 0.25, 0.25, 0.5}}));
  writeText(folder + "/quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  const std::vector<std::string> resolution = {"-s", "qa:silhouette_resolution", "32"};
  const auto with = [&](std::vector<std::string> args) {
    args.insert(args.begin(), resolution.begin(), resolution.end());
    return args;
  };

  // A resolution of 0 is refused already by the setting's range check, so
  // the run ends before the comparison, and no file is written.
  auto run = runTsnx(folder, {"-s", "qa:silhouette_resolution", "0", "-i", "box.obj", "--duplicate", "--qa", "z.json"});
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_TRUE(contains(run.err, "Invalid value \"0\" for setting \"qa:silhouette_resolution\"")) << run.err;
  EXPECT_FALSE(contains(run.out, "Creating QA report.")) << run.out;
  EXPECT_FALSE(std::filesystem::exists(folder + "/z.json"));

  // A file that cannot be written is said; the report itself stands.
  run = runTsnx(folder, with({"-i", "box.obj", "-i", "small.obj", "--qa", "/proc/x.json"}));
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  for (const char* line : {" - Average silhouette change: ", " - Maximum silhouette change: ",
                           " - Average depth error      : ", " - Maximum depth error      : "})
    EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
  EXPECT_TRUE(contains(run.out + run.err, "Cannot write QA report to file \"/proc/x.json\".")) << run.out << run.err;

  // A quad mesh on top is incompatible with the comparison.
  run = runTsnx(folder, with({"-i", "box.obj", "-i", "quad.obj", "--qa", "q.json"}));
  EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder + "/q.json"));

  // --pop drops the second import: what is written is the first.
  run = runTsnx(folder, {"-i", "box.obj", "-i", "small.obj", "--pop", "-e", "out/p.obj"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  ASSERT_EQ(runTsnx(folder, {"-i", "box.obj", "-e", "out/box.obj"}).exitCode, 0);
  std::string popped = readText(folder + "/out/p.obj"), first = readText(folder + "/out/box.obj");
  ASSERT_NE(popped.find("\nv "), std::string::npos);
  EXPECT_EQ(popped.substr(popped.find("\nv ")), first.substr(first.find("\nv ")));
}

} // namespace
