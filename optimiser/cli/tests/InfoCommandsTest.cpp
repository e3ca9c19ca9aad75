// The asset information report: its layout in-process, and the print_info
// and write_info commands through the tsnx program.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "asset/Asset.h"
#include "cli/AssetInfoReport.h"
#include "cli/VisibilityRatioAnalysis.h"
#include "mesh/tests/MeshTestSupport.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/TextContains.h"
#include "FormatFixtures.h"
#include "InfoOracle.h"
#include "SmallBakes.h"
#include "TorusObj.h"

namespace tsnx {
namespace {

namespace fs = std::filesystem;
using testing::expectOracleNumbers;
using testing::makeScratchFolder;
using testing::oracleReport;
using testing::readText;
using testing::runTsnx;
using testing::writeText;

using tsnx::testing::kFormats;
using tsnx::testing::kModules;

using tsnx::test::contains;

// Runs the report writer in-process on a string stream, so a test can compare the exact text
// without starting the program or cutting out marker lines.
std::string report(const Asset& asset) {
  std::ostringstream out;
  printAssetInfo(asset, out);
  return out.str();
}

// The slot lines of an asset without textures.
std::string noTextureLines() {
  // Built from key names in the order the report prints them. The result is pasted into a
  // byte-for-byte comparison, so order, two-space indent and trailing comma all count.
  std::string text;
  // The keys are spelled exactly as the report prints them, "Displacment" included; the helmet
  // report further down holds the same spelling.
  for (const char* key : {"TSNormal", "OSNormal", "BaseColor", "Metallic", "Roughness", "Occlusion", "Displacment",
                          "Emissive", "Clearcoat", "ClearcoatRoughness", "ClearcoatNormal", "Transmission",
                          "SheenColor", "SheenRoughness", "SpecularValue", "SpecularColor"}) {
    text += "  \"has" + std::string(key) + "Map\": false,\n";
  }
  // The counts have one key more than the flags: Thickness gets a "numThicknessMaps" line but no
  // "hasThicknessMap" line, which is why the two loops do not share a list.
  for (const char* key : {"TSNormal", "OSNormal", "BaseColor", "Metallic", "Roughness", "Occlusion", "Displacment",
                          "Emissive", "Clearcoat", "ClearcoatRoughness", "ClearcoatNormal", "Transmission",
                          "SheenColor", "SheenRoughness", "SpecularValue", "SpecularColor", "Thickness"}) {
    text += "  \"num" + std::string(key) + "Maps\": 0,\n";
  }
  return text;
}

// Pins the whole text for a default-built asset. Its box is still inverted, with the minimum at
// the largest double and the maximum at the lowest, so the centre cancels to 0 while maximum minus
// minimum overflows to minus infinity. JSON has no infinity, hence null in "bbSize". The default
// asset already counts one material and one node. The keys for single-indexed vertices and angle
// distortion are absent here.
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
  // The bounds stay readable because six digits round the largest double down: 1.79769e+308 lies
  // just below 1.797693...e+308. A value rounded up would overflow and make the parser throw.
  EXPECT_NO_THROW((void)nlohmann::json::parse(text));
}

// Shows which numbers cover all meshes and which cover just the placed ones. The quad mesh is in
// the asset but no node uses it, so it adds to the vertex and quad counts and leaves the box and
// area alone.
TEST(AssetInfoReport, QuadsNamesAndAnimations) {
  Asset asset;
  // Four triangles from two quads (polygon ids 0, 0, 1, 1), the second pair
  // sharing its diagonal; the mesh is flagged as read from polygons.
  auto quads = std::make_shared<Mesh>();
  *quads->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 1, 0};
  // Two triangles per quad over six vertices: the first pair meets along the edge 0-2, the second
  // along 1-5. The polygon ids below run parallel to these triangles, one id for each.
  quads->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3, 1, 4, 5, 1, 5, 2};
  quads->polygonIds = tsn::UIntVector{0, 0, 1, 1};
  // The ids count as quads while this flag is 1; the end of the test sets it to 2 and the quads
  // disappear from the report.
  quads->nonTriangular = 1;
  asset.meshes.push_back(quads);
  asset.meshes.push_back(std::make_shared<Mesh>(test::cube()));
  // Index 1 is the cube, the second mesh pushed above, so the order of the two push_back calls
  // matters.
  asset.root.meshIndex = 1;
  // Unsorted on purpose of the check below, with an empty name and one that holds quotes and a
  // newline, which must be escaped to keep the JSON valid.
  asset.animationNames = {"walk", "", "Run", "say \"hi\"\n"};
  // Two animations but a channel in the first alone: the expected count of rigid animations is 1,
  // so one without channels is not counted.
  asset.animations.resize(2);
  asset.animations[0].channels.resize(1);
  asset.extensionsUsed = {"KHR_x"};

  const std::string text = report(asset);
  // Six vertices of the quad mesh plus eight of the cube.
  EXPECT_TRUE(contains(text, "  \"numVertices\": 14,\n")) << text;
  // The 12 triangles are the cube's. The four triangles of the quad mesh show up as two quads and
  // are not counted a second time as triangles.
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
  // Position 2 follows from the sorted order: the empty name, "Run", this one, "walk". Reading it
  // through the parser shows that the escapes turn back into the original characters.
  EXPECT_EQ(json["animations"][2], "say \"hi\"\n");

  // A flag other than 0 or 1 adds no triangles.
  asset.meshes[0]->nonTriangular = 2;
  // The mesh drops out of the quad count as well, although its polygon ids are still set; the 12
  // triangles left are the cube's.
  EXPECT_TRUE(contains(report(asset), "  \"numTriangles\": 12,\n  \"numQuads\": 0,\n"));
}

// The helmet's report as --print_info writes it, byte for byte: key order,
// the padded first keys, list layout and number formatting.
const char* const kHelmetReport = R"report({
  "bbMin":    [-1, -2, -1],
  "bbMax":    [1, 0, 1],
  "bbCenter": [2.98023e-08, -1, 0],
  "bbSize":   [2, 2, 2],
  "area3D":   12.1667,
  "numVertices": 151,
  "numVerticesSingleIndexed": 151,
  "numTriangles": 224,
  "numQuads": 0,
  "numMeshes": 1,
  "numMaterials": 1,
  "numNodes": 6,
  "numLights": 1,
  "hasRigidAnimations": true,
  "numRigidAnimations": 1,
  "hasSkinnedAnimations": true,
  "hasMorphTargets": false,
  "animations": [
    "Nod"
  ],
  "extensionsUsed": [
    "KHR_lights_punctual",
    "KHR_texture_transform"
  ],
  "extensionsUnsupported": [],
  "numTexels": 8192,
  "hasUVs": true,
  "hasVertexColors": false,
  "hasVertexNormals": true,
  "hasVertexTangents": false,
  "hasVertexBitangents": false,
  "hasTSNormalMap": true,
  "hasOSNormalMap": false,
  "hasBaseColorMap": true,
  "hasMetallicMap": false,
  "hasRoughnessMap": false,
  "hasOcclusionMap": false,
  "hasDisplacmentMap": false,
  "hasEmissiveMap": false,
  "hasClearcoatMap": false,
  "hasClearcoatRoughnessMap": false,
  "hasClearcoatNormalMap": false,
  "hasTransmissionMap": false,
  "hasSheenColorMap": false,
  "hasSheenRoughnessMap": false,
  "hasSpecularValueMap": false,
  "hasSpecularColorMap": false,
  "numTSNormalMaps": 1,
  "numOSNormalMaps": 0,
  "numBaseColorMaps": 1,
  "numMetallicMaps": 0,
  "numRoughnessMaps": 0,
  "numOcclusionMaps": 0,
  "numDisplacmentMaps": 0,
  "numEmissiveMaps": 0,
  "numClearcoatMaps": 0,
  "numClearcoatRoughnessMaps": 0,
  "numClearcoatNormalMaps": 0,
  "numTransmissionMaps": 0,
  "numSheenColorMaps": 0,
  "numSheenRoughnessMaps": 0,
  "numSpecularValueMaps": 0,
  "numSpecularColorMaps": 0,
  "numThicknessMaps": 0,
  "avgAngleDistortion": 0.159094,
  "maxAngleDistortion": 0.340786,
  "displacementReferenceMin": 0,
  "displacementReferenceMax": 0
}
)report";

// Takes one model through both commands. The printed report is cut out of the program's output and
// serves as the reference for the written file, so the print step has to come first.
TEST(InfoCommandsEndToEnd, PrintAndWrite) {
  const std::string folder = makeScratchFolder("info");
  fs::copy_file(kFormats + "/gltf/tests/data/helmet.glb", folder + "/helmet.glb");
  const auto printed = runTsnx(folder, {"-i", "helmet.glb", "--print_info"});
  ASSERT_EQ(printed.exitCode, 0) << printed.err;
  // The report stands between two marker lines in the normal output. Both markers are asserted
  // before the cut, because substr with npos would throw or take the wrong range.
  const std::size_t begin = printed.out.find("//ASSET INFO BEGIN\n");
  const std::size_t end = printed.out.find("//ASSET INFO END\n");
  ASSERT_NE(begin, std::string::npos) << printed.out;
  ASSERT_NE(end, std::string::npos) << printed.out;
  // 19 is the length of the opening marker with its newline, so the cut starts right after it and
  // its length is reduced by the same 19. A change to the marker text needs both numbers changed.
  const std::string text = printed.out.substr(begin + 19, end - begin - 19);
  EXPECT_EQ(text, kHelmetReport);
  // The text comparison above does not stop the test when it fails, so these lookups still run and
  // show whether a difference lies in the values or just in the layout.
  const auto json = nlohmann::json::parse(text);
  EXPECT_EQ(json["numTriangles"], 224);
  EXPECT_EQ(json["numMeshes"], 1);
  EXPECT_EQ(json["hasSkinnedAnimations"], true);
  EXPECT_EQ(json["animations"], nlohmann::json::array({"Nod"}));
  EXPECT_EQ(json["hasTSNormalMap"], true);
  EXPECT_EQ(json["hasBaseColorMap"], true);
  EXPECT_EQ(json["bbSize"], nlohmann::json::array({2, 2, 2}));
  EXPECT_TRUE(contains(text, "{\n  \"bbMin\":    [-1, -2, -1],\n  \"bbMax\":    [1, 0, 1],\n")) << text;

  // None of the three folders in this path exists yet, so the command has to create them. The file
  // must hold the same bytes as the printed report, without the markers.
  const auto written = runTsnx(folder, {"-i", "helmet.glb", "--write_info", "out/new/dir/info.json"});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(readText(folder + "/out/new/dir/info.json"), text);

  // The setting stands before the commands. At this level the report is left out together with its
  // markers, and the run still succeeds.
  const auto quiet = runTsnx(folder, {"-s", "logging:infoLevel", "2", "-i", "helmet.glb", "--print_info"});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_FALSE(contains(quiet.out, "ASSET INFO")) << quiet.out;

  // The default path, and a file that cannot be opened: an error line, success.
  const auto defaulted = runTsnx(folder, {"-i", "helmet.glb", "--write_info"});
  EXPECT_EQ(defaulted.exitCode, 0);
  // Without an argument the command writes to tsn_info.json in the working folder.
  EXPECT_TRUE(fs::exists(folder + "/tsn_info.json"));
  // A folder that already has the file's name makes opening it for writing fail, whatever the
  // rights of the user who runs the tests.
  fs::create_directory(folder + "/taken.json");
  const auto blocked = runTsnx(folder, {"-i", "helmet.glb", "--write_info", "taken.json"});
  EXPECT_EQ(blocked.exitCode, 0);
  EXPECT_TRUE(contains(blocked.err, "ERROR: Cannot write info to file \"taken.json\".\n")) << blocked.err;
}

// Compares the program's reports with numbers recomputed by a separate glTF library. The three
// files are a small test model, a larger one and one that the program exported itself.
TEST(InfoCommandsEndToEnd, NumbersAgreeWithTheNodeOracle) {
  const std::string folder = makeScratchFolder("info_oracle");
  const std::string armchair = kFormats + "/gltf/fuzz/corpus/armchair.glb";
  // A file tsnx wrote itself: the armchair compacted onto two baked atlases.
  const auto compacted =
      runTsnx(folder, testing::withSmallBakes({"-i", armchair, "-c", "f:50%", "-e", "compacted.glb"}));
  // The export must exist before the loop, which reads it as its third file. This check also runs
  // where the oracle is not installed.
  ASSERT_EQ(compacted.exitCode, 0) << compacted.out << compacted.err;
  for (const std::string& file : {kFormats + "/gltf/tests/data/helmet.glb", armchair, folder + "/compacted.glb"}) {
    SCOPED_TRACE(file);
    const nlohmann::json expected = oracleReport(file);
    // Null means that the oracle cannot run at all, which is no different for the other files, so
    // the whole test is skipped at the first one.
    if (expected.is_null()) GTEST_SKIP() << "Node or @gltf-transform/core is not installed";
    ASSERT_FALSE(expected.contains("failed")) << expected.dump();
    // Each pass overwrites info.json, so it is read back before the next file is loaded.
    const auto run = runTsnx(folder, {"-i", file, "--write_info", "info.json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto report = nlohmann::json::parse(readText(folder + "/info.json"));
    // All three files have UVs, so both sides measure the angle distortion.
    for (const char* key : {"avgAngleDistortion", "maxAngleDistortion"}) {
      // The shared comparison accepts a distortion key that is absent on both sides. This check
      // rules that case out, so the distortions are really compared.
      EXPECT_TRUE(report.contains(key) && expected.contains(key)) << key;
    }
    expectOracleNumbers(report, expected);
  }
}

// A loaded model without meshes is a valid input and gives a report with exit code 0. This differs
// from a run with nothing loaded, which fails in the last test of these commands.
TEST(InfoCommandsEndToEnd, FileWithoutMeshesGivesAReportJsonReadersAccept) {
  const std::string folder = makeScratchFolder("info_no_mesh");
  writeText(folder + "/empty.gltf", R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[]}],"scene":0})");
  const auto run = runTsnx(folder, {"-i", "empty.gltf", "--write_info", "info.json"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const auto json = nlohmann::json::parse(readText(folder + "/info.json"));
  EXPECT_EQ(json["bbSize"], nlohmann::json::parse("[null, null, null]"));
  // An exact comparison works here, since the report's text and this literal have the same digits
  // and parse to the same double.
  EXPECT_EQ(json["bbMin"][0], 1.79769e+308);
  EXPECT_EQ(json["numMeshes"], 0);
  EXPECT_EQ(json["numTriangles"], 0);
  // Without UVs there is nothing to measure, and the key is left out rather than written as 0 or
  // null.
  EXPECT_FALSE(json.contains("avgAngleDistortion"));
}

// The faces of an OBJ file by their corner count.
struct ObjFaces {
  // Faces with any corner count besides three and four go into the last field.
  int triangles = 0, quads = 0, other = 0;
};

// Counts faces straight from the text, independent of the program's own OBJ reader. A corner is
// any run of characters without spaces, so "f 1/1 2/2 3/3 4/4" has four corners and counts as a
// quad.
ObjFaces countObjFaces(const std::string& path) {
  std::istringstream obj(readText(path));
  std::string line;
  ObjFaces faces;
  while (std::getline(obj, line)) {
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test. The space keeps other keywords that begin with f out.
    if (line.rfind("f ", 0) != 0) continue;
    std::istringstream corners(line.substr(2));
    std::string corner;
    int n = 0;
    while (corners >> corner) ++n;
    (n == 3 ? faces.triangles : n == 4 ? faces.quads : faces.other) += 1;
  }
  return faces;
}

// Checks that the quads of a model survive the reader's split into triangles and appear in the
// report as in the file.
TEST(InfoCommandsEndToEnd, QuadCountMatchesTheObjFaces) {
  const std::string folder = makeScratchFolder("info_quads");
  // Copying a folder without options takes the files directly inside it, so whatever the OBJ
  // refers to beside itself is there too.
  fs::copy(kFormats + "/obj/tests/data", folder);
  const auto result = runTsnx(folder, {"-i", "armchair.obj", "--write_info", "info.json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto json = nlohmann::json::parse(readText(folder + "/info.json"));
  // The file's own polygons: every quad is read as two triangles that the
  // report pairs again.
  const ObjFaces faces = countObjFaces(folder + "/armchair.obj");
  // Without this, a model that had no quads would pass the next comparison as 0 equals 0.
  EXPECT_GT(faces.quads, 0);
  EXPECT_EQ(json["numQuads"], faces.quads);
  EXPECT_EQ(json["numTriangles"], faces.triangles + faces.other);
}

// Checks one quad mesh in three forms from a single run: the report, the OBJ faces and the
// triangulated GLB. The OBJ part needs no Node, so it comes before the possible skip.
TEST(InfoCommandsEndToEnd, RemeshedQuadsAgreeWithTheOracleAndTheObjExport) {
  const std::string folder = makeScratchFolder("info_remeshed");
  testing::writeTorus(folder + "/torus.obj");
  // The report of the remesher's quad mesh, then the same mesh written as
  // GLB (triangulated for the oracle) and as OBJ (its quads as faces).
  const auto run =
      runTsnx(folder, {"-i", "torus.obj", "-r", "f:400", "--write_info", "info.json", "-e", "q.glb", "-e", "q.obj"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const auto report = nlohmann::json::parse(readText(folder + "/info.json"));

  const ObjFaces faces = countObjFaces(folder + "/q.obj");
  // Keeps the comparisons below meaningful, as a result with hardly any quads would match without
  // testing their pairing.
  EXPECT_GT(faces.quads, 300) << "the remesher made few quads";
  // With no other faces, the quad and triangle counts together cover every face of the export.
  EXPECT_EQ(faces.other, 0);
  EXPECT_EQ(report["numQuads"], faces.quads);
  EXPECT_EQ(report["numTriangles"], faces.triangles);

  const nlohmann::json expected = oracleReport(folder + "/q.glb");
  if (expected.is_null()) GTEST_SKIP() << "Node or @gltf-transform/core is not installed";
  ASSERT_FALSE(expected.contains("failed")) << expected.dump();
  // The file holds every quad as two triangles. The remesh leaves the mesh
  // without a material, and the writer gives it a default material of its
  // own beside the asset's unused one.
  EXPECT_EQ(expected["numTriangles"], report["numTriangles"].get<int>() + 2 * report["numQuads"].get<int>());
  EXPECT_EQ(expected["numMaterials"], report["numMaterials"].get<int>() + 1);
  // The two skipped keys were compared above because report and file differ there by design. A
  // report of 10 triangles and 380 quads, for instance, goes with a file of 770 triangles.
  expectOracleNumbers(report, expected, {"numTriangles", "numMaterials"});
}

// The script is checked as exact text, so every character of the plot line is fixed, including the
// comma after each value, which Python allows before a closing bracket.
TEST(VisibilityRatioScript, LevelsAndLayout) {
  // Steps of ten from 100 down to 10, then five halvings down to 0.3125: fifteen levels, the
  // number of values the analysis test expects in each list.
  EXPECT_EQ(visibilityRatioLevels(), (std::vector<double>{100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 5, 2.5, 1.25, 0.625,
                                                          0.3125}));
  const std::string head = "import matplotlib.pyplot as plt\nplt.plot(";
  const std::string tail = ")\nplt.gca().invert_xaxis()\nplt.show()\n";
  // Values appear with six significant digits, so 12.3456789 becomes 12.3457 while 1200.5 stays as
  // it is.
  const struct Row {
    std::vector<double> counts, ratios;
    const char* plot;
  } rows[] = {
      {{2400, 1200.5}, {50, 12.3456789}, "[2400,1200.5,], [50,12.3457,]"},
      // Lists of different lengths: only the ratios.
      {{2400}, {50, 25}, "[50,25,]"},
      {{}, {}, "[], []"},
      // A level without triangles keeps the script runnable.
      {{0}, {std::nan("")}, "[0,], [float('nan'),]"},
  };
  for (const Row& row : rows) {
    std::ostringstream out;
    writeVisibilityRatioScript(out, row.counts, row.ratios);
    EXPECT_EQ(out.str(), head + row.plot + tail);
  }
}

// The values of one list of the script's plot line, e.g. "[24,12,]".
std::vector<double> scriptList(const std::string& text) {
  // Walks from comma to comma. For "[24,12,]" it reads 24 at position 1 and 12 at position 4, then
  // stands at 7 on the closing bracket and stops. "[]" gives an empty list, as the loop is never
  // entered.
  std::vector<double> values;
  // A fatal assertion needs a function that returns void, so this records a failure and goes on;
  // the loop condition copes with short text.
  EXPECT_TRUE(text.size() >= 2 && text.front() == '[' && text.back() == ']') << text;
  std::size_t at = 1;
  while (at + 1 < text.size()) {
    const std::size_t comma = text.find(',', at);
    if (comma == std::string::npos) {
      // The break matters: without a comma the position could not move past the value.
      ADD_FAILURE() << "value without its comma in " << text;
      break;
    }
    // std::stod throws on text that is not a number, such as float('nan'), so this helper suits
    // lists in which every level has triangles.
    values.push_back(std::stod(text.substr(at, comma - at)));
    at = comma + 1;
  }
  return values;
}

// Runs the same model with and without the analysis setting. The plain run comes first, since it
// must leave no script behind and its report is the reference for the second run.
TEST(InfoCommandsEndToEnd, AnalysisWritesTheVisibilityRatiosOfFifteenLevels) {
  const std::string folder = makeScratchFolder("info_analysis");
  // A closed box of 6 x 6 quads per side with a small box inside it.
  std::ostringstream obj;
  // OBJ numbers vertices from 1 across the whole file, so this is the number of the next grid's
  // first vertex.
  int base = 1;
  // Writes a square side as (n+1) x (n+1) vertices and 2 x n x n triangles, spanned by u and v
  // from the origin. With n = 6 that is 49 vertices and 72 triangles.
  auto grid = [&](const double origin[3], const double u[3], const double v[3], int n) {
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x)
        obj << "v " << origin[0] + (u[0] * x + v[0] * y) / n << " " << origin[1] + (u[1] * x + v[1] * y) / n << " "
            << origin[2] + (u[2] * x + v[2] * y) / n << "\n";
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // The corners of one cell: b is the next one along u, c the next along v, d the opposite
        // one. With n = 6 and base 1, the cell x = 1, y = 1 has a = 9, b = 10, c = 16 and d = 17.
        const int a = base + y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
        // Both triangles share the diagonal a-d and are wound so that their normals point along u
        // x v.
        obj << "f " << a << " " << b << " " << d << "\nf " << a << " " << d << " " << c << "\n";
      }
    // Moves past this grid's vertices. Neighbouring sides do not share vertices, so the box is
    // closed by position and not by index.
    base += (n + 1) * (n + 1);
  };
  auto box = [&](double lo, double size, int n) {
    const double h = lo + size;
    // Each row holds an origin, then u, then v. The order of u and v is chosen per side so that u
    // x v points out of the box: the first row has u along y and v along x, which gives -z for the
    // side at the low z.
    const double sides[6][9] = {{lo, lo, lo, 0, size, 0, size, 0, 0}, {lo, lo, h, size, 0, 0, 0, size, 0},
                                {lo, lo, lo, size, 0, 0, 0, 0, size}, {lo, h, lo, 0, 0, size, size, 0, 0},
                                {lo, lo, lo, 0, 0, size, 0, size, 0}, {h, lo, lo, 0, size, 0, 0, 0, size}};
    for (const auto& side : sides) grid(side, side + 3, side + 6, n);
  };
  // Six sides of 72 triangles make 432. The inner box spans 0.75 to 1.25, wholly inside, and adds
  // six sides of 8, which is 48, for 480 in all.
  box(0.0, 2.0, 6);
  box(0.75, 0.5, 2);
  writeText(folder + "/nested.obj", obj.str());
  // The list ends with the command itself, so the report's path has to be the next argument.
  const std::vector<std::string> common = {"-s", "rendering:imageWidth", "64", "-s", "rendering:imageHeight", "64",
                                           "-s", "visibility:quality", "fast", "-i", "nested.obj", "--write_info"};
  // Puts extra settings in front of the import and the path at the very end. With settings after
  // --write_info, the first of them would stand where the path belongs.
  auto args = [&](std::vector<std::string> front, const char* path) {
    front.insert(front.end(), common.begin(), common.end());
    front.push_back(path);
    return front;
  };
  const auto plain = runTsnx(folder, args({}, "plain.json"));
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  // The script would land in the working folder, not beside the report, as the second run shows
  // with its report in out/.
  EXPECT_FALSE(fs::exists(folder + "/visratio.py"));
  EXPECT_FALSE(contains(plain.out, "Calculating triangle visibility ratios:"));

  const auto run = runTsnx(folder, args({"-s", "info:analyzeAsset", "true"}, "out/i.json"));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "Calculating triangle visibility ratios:\n")) << run.out;
  // The report is the same with the analysis, which works on copies.
  EXPECT_EQ(readText(folder + "/out/i.json"), readText(folder + "/plain.json"));

  std::istringstream script(readText(folder + "/visratio.py"));
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(script, line)) lines.push_back(line);
  // Fatal, because the lines are indexed directly below.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "import matplotlib.pyplot as plt");
  EXPECT_EQ(lines[2], "plt.gca().invert_xaxis()");
  EXPECT_EQ(lines[3], "plt.show()");
  const std::string& plot = lines[1];
  ASSERT_TRUE(plot.rfind("plt.plot([", 0) == 0 && plot.back() == ')') << plot;
  const std::size_t split = plot.find("], [");
  // The separator is missing when the two lists differ in length, since the script then holds the
  // ratios alone.
  ASSERT_NE(split, std::string::npos) << plot;
  // "plt.plot(" has nine characters, so position 9 is the first opening bracket, and the cut ends
  // with the closing bracket at the split.
  const std::vector<double> counts = scriptList(plot.substr(9, split + 1 - 9));
  // Three characters after the split stands the second opening bracket; the length leaves out the
  // final parenthesis.
  const std::vector<double> ratios = scriptList(plot.substr(split + 3, plot.size() - 1 - (split + 3)));
  ASSERT_EQ(counts.size(), 15u) << plot;
  ASSERT_EQ(ratios.size(), 15u) << plot;
  // The full model: the outer box's 432 triangles are seen, the inner 48 not.
  EXPECT_EQ(counts[0], 480.0) << plot;
  // 432 of 480 triangles is 90 percent.
  EXPECT_NEAR(ratios[0], 90.0, 1e-9) << plot;
  // Equal neighbours are allowed, as a level need not get below the one before it. The ratios may
  // rise or fall between levels and are just held to the range of a percentage.
  for (std::size_t k = 1; k < 15; ++k) {
    EXPECT_LE(counts[k], counts[k - 1]) << plot;
    EXPECT_GE(ratios[k], 0.0) << plot;
    EXPECT_LE(ratios[k], 100.0) << plot;
  }
}

// With no model loaded, both commands are errors with exit code 1, unlike a report path that
// cannot be opened, which logs an error and still succeeds.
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
    // The failing write must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(folder + "/x.json"));
  }
}

} // namespace
} // namespace tsnx
