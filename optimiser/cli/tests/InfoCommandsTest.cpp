// The asset information report: its layout in-process, and the print_info
// and write_info commands through the tsnx program.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "asset/Asset.h"
#include "cli/AssetInfoReport.h"
#include "mesh/tests/MeshTestSupport.h"
#include "testsupport/TextContains.h"
#include "FormatFixtures.h"

namespace tsnx {
namespace {

namespace fs = std::filesystem;
using testing::makeScratchFolder;
using testing::readText;
using testing::runTsnx;

using tsnx::testing::kFormats;

using tsnx::test::contains;

std::string report(const Asset& asset) {
  std::ostringstream out;
  printAssetInfo(asset, out);
  return out.str();
}

// The slot lines of an asset without textures.
std::string noTextureLines() {
  std::string text;
  for (const char* key : {"TSNormal", "OSNormal", "BaseColor", "Metallic", "Roughness", "Occlusion", "Displacment",
                          "Emissive", "Clearcoat", "ClearcoatRoughness", "ClearcoatNormal", "Transmission",
                          "SheenColor", "SheenRoughness", "SpecularValue", "SpecularColor"}) {
    text += "  \"has" + std::string(key) + "Map\": false,\n";
  }
  for (const char* key : {"TSNormal", "OSNormal", "BaseColor", "Metallic", "Roughness", "Occlusion", "Displacment",
                          "Emissive", "Clearcoat", "ClearcoatRoughness", "ClearcoatNormal", "Transmission",
                          "SheenColor", "SheenRoughness", "SpecularValue", "SpecularColor", "Thickness"}) {
    text += "  \"num" + std::string(key) + "Maps\": 0,\n";
  }
  return text;
}

TEST(AssetInfoReport, EmptyAssetIsValidJson) {
  const Asset asset;
  const std::string text = report(asset);
  EXPECT_EQ(text, "{\n"
                  "  \"bbMin\":    [1.79769e+308, 1.79769e+308, 1.79769e+308],\n"
                  "  \"bbMax\":    [-1.79769e+308, -1.79769e+308, -1.79769e+308],\n"
                  "  \"bbCenter\": [0, 0, 0],\n"
                  "  \"bbSize\":   [null, null, null],\n"
                  "  \"area3D\":   0,\n"
                  "  \"numVertices\": 0,\n"
                  "  \"numTriangles\": 0,\n"
                  "  \"numQuads\": 0,\n"
                  "  \"numMeshes\": 0,\n"
                  "  \"numMaterials\": 1,\n"
                  "  \"numNodes\": 1,\n"
                  "  \"numLights\": 0,\n"
                  "  \"hasRigidAnimations\": false,\n"
                  "  \"numRigidAnimations\": 0,\n"
                  "  \"hasSkinnedAnimations\": false,\n"
                  "  \"hasMorphTargets\": false,\n"
                  "  \"animations\": [],\n"
                  "  \"extensionsUsed\": [],\n"
                  "  \"extensionsUnsupported\": [],\n"
                  "  \"numTexels\": 0,\n"
                  "  \"hasUVs\": false,\n"
                  "  \"hasVertexColors\": false,\n"
                  "  \"hasVertexNormals\": false,\n"
                  "  \"hasVertexTangents\": false,\n"
                  "  \"hasVertexBitangents\": false,\n" +
                      noTextureLines() +
                      "  \"displacementReferenceMin\": 0,\n"
                      "  \"displacementReferenceMax\": 0\n"
                      "}\n");
  EXPECT_NO_THROW((void)nlohmann::json::parse(text));
}

TEST(AssetInfoReport, QuadsNamesAndAnimations) {
  Asset asset;
  // Four triangles from two quads (polygon ids 0, 0, 1, 1), the second pair
  // sharing its diagonal; the mesh is flagged as read from polygons.
  auto quads = std::make_shared<Mesh>();
  *quads->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 1, 0};
  quads->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2};
  quads->polygonIds = tsn::UIntVector{0, 0, 1, 1};
  quads->nonTriangular = 1;
  asset.meshes.push_back(quads);
  asset.meshes.push_back(std::make_shared<Mesh>(test::cube()));
  asset.root.meshIndex = 1;
  asset.animationNames = {"walk", "", "Run", "say \"hi\"\n"};
  asset.animations.resize(2);
  asset.animations[0].channels.resize(1);
  asset.extensionsUsed = {"KHR_x"};

  const std::string text = report(asset);
  EXPECT_TRUE(contains(text, "  \"numVertices\": 14,\n")) << text;
  EXPECT_TRUE(contains(text, "  \"numTriangles\": 12,\n  \"numQuads\": 2,\n")) << text;
  EXPECT_TRUE(contains(text, "  \"numVerticesSingleIndexed\": 14,\n")) << text;
  EXPECT_TRUE(contains(text, "  \"hasRigidAnimations\": true,\n  \"numRigidAnimations\": 1,\n")) << text;
  // Sorted byte-wise, the empty name shown as "<no name>", quotes escaped.
  EXPECT_TRUE(contains(text, "  \"animations\": [\n    \"<no name>\",\n    \"Run\",\n    \"say \\\"hi\\\"\\n\",\n"
                             "    \"walk\"\n  ],\n"))
      << text;
  EXPECT_TRUE(contains(text, "  \"extensionsUsed\": [\n    \"KHR_x\"\n  ],\n")) << text;
  // Only the cube is instanced: the box is the unit cube.
  EXPECT_TRUE(contains(text, "  \"bbSize\":   [1, 1, 1],\n  \"area3D\":   6,\n")) << text;
  const auto json = nlohmann::json::parse(text);
  EXPECT_EQ(json["animations"][2], "say \"hi\"\n");

  // A flag other than 0 or 1 adds no triangles.
  asset.meshes[0]->nonTriangular = 2;
  EXPECT_TRUE(contains(report(asset), "  \"numTriangles\": 12,\n  \"numQuads\": 0,\n"));
}

TEST(InfoCommandsEndToEnd, PrintAndWrite) {
  const std::string folder = makeScratchFolder("info");
  fs::copy_file(kFormats + "/gltf/tests/data/helmet.glb", folder + "/helmet.glb");
  const auto printed = runTsnx(folder, {"-i", "helmet.glb", "--print_info"});
  ASSERT_EQ(printed.exitCode, 0) << printed.err;
  const std::size_t begin = printed.out.find("//ASSET INFO BEGIN\n");
  const std::size_t end = printed.out.find("//ASSET INFO END\n");
  ASSERT_NE(begin, std::string::npos) << printed.out;
  ASSERT_NE(end, std::string::npos) << printed.out;
  const std::string text = printed.out.substr(begin + 19, end - begin - 19);
  const auto json = nlohmann::json::parse(text);
  EXPECT_EQ(json["numTriangles"], 224);
  EXPECT_EQ(json["numMeshes"], 1);
  EXPECT_EQ(json["hasSkinnedAnimations"], true);
  EXPECT_EQ(json["animations"], nlohmann::json::array({"Nod"}));
  EXPECT_EQ(json["hasTSNormalMap"], true);
  EXPECT_EQ(json["hasBaseColorMap"], true);
  EXPECT_EQ(json["bbSize"], nlohmann::json::array({2, 2, 2}));
  EXPECT_TRUE(contains(text, "{\n  \"bbMin\":    [-1, -2, -1],\n  \"bbMax\":    [1, 0, 1],\n")) << text;

  const auto written = runTsnx(folder, {"-i", "helmet.glb", "--write_info", "out/new/dir/info.json"});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(readText(folder + "/out/new/dir/info.json"), text);

  const auto quiet = runTsnx(folder, {"-s", "logging:infoLevel", "2", "-i", "helmet.glb", "--print_info"});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_FALSE(contains(quiet.out, "ASSET INFO")) << quiet.out;

  // The default path, and a file that cannot be opened: an error line, success.
  const auto defaulted = runTsnx(folder, {"-i", "helmet.glb", "--write_info"});
  EXPECT_EQ(defaulted.exitCode, 0);
  EXPECT_TRUE(fs::exists(folder + "/tsn_info.json"));
  fs::create_directory(folder + "/taken.json");
  const auto blocked = runTsnx(folder, {"-i", "helmet.glb", "--write_info", "taken.json"});
  EXPECT_EQ(blocked.exitCode, 0);
  EXPECT_TRUE(contains(blocked.err, "ERROR: Cannot write info to file \"taken.json\".\n")) << blocked.err;
}

TEST(InfoCommandsEndToEnd, QuadCountMatchesTheObjFaces) {
  const std::string folder = makeScratchFolder("info_quads");
  fs::copy(kFormats + "/obj/tests/data", folder);
  const auto result = runTsnx(folder, {"-i", "armchair.obj", "--write_info", "info.json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto json = nlohmann::json::parse(readText(folder + "/info.json"));
  // The file's own polygons: every quad is read as two triangles that the
  // report pairs again.
  std::istringstream obj(readText(folder + "/armchair.obj"));
  std::string line;
  int quads = 0, triangles = 0;
  while (std::getline(obj, line)) {
    if (line.rfind("f ", 0) != 0) continue;
    std::istringstream corners(line.substr(2));
    std::string corner;
    int n = 0;
    while (corners >> corner) ++n;
    (n == 4 ? quads : triangles) += 1;
  }
  EXPECT_GT(quads, 0);
  EXPECT_EQ(json["numQuads"], quads);
  EXPECT_EQ(json["numTriangles"], triangles);
}

TEST(InfoCommandsEndToEnd, EmptyStackMessages) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--print_info"}, "ERROR: Unable to print mesh info: no mesh available!\n"},
      {{"--write_info", "x.json"}, "ERROR: Unable to write mesh info: no mesh available!\n"},
  };
  for (const auto& [arguments, message] : cases) {
    const std::string folder = makeScratchFolder("info_empty");
    const auto result = runTsnx(folder, arguments);
    EXPECT_EQ(result.exitCode, 1) << arguments[0];
    EXPECT_TRUE(contains(result.err, message)) << result.err;
    EXPECT_FALSE(fs::exists(folder + "/x.json"));
  }
}

} // namespace
} // namespace tsnx
