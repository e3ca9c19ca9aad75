// tsnx runs with input that was refused, damaged or hostile: every run that
// could not do what it was asked ends with a failure exit code and a message
// that names the problem; damaged parts of a model are dropped, not the model.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "ChildProcess.h"
#include "testsupport/TextContains.h"

namespace {

namespace fs = std::filesystem;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

using tsnx::test::contains;

// The corner counts of the "f" lines of an OBJ text, in order.
std::vector<std::size_t> faceSizes(const std::string& obj) {
  // Splits the text into lines, then each face line into blank-separated tokens, so a corner
  // counts once however many indices it carries: "f 1/1/1 2/2/1 3/3/1" gives 3. The result holds
  // one entry per face, in file order, and is empty for a text without faces.
  std::vector<std::size_t> sizes;
  std::istringstream lines(obj);
  for (std::string line; std::getline(lines, line);) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test; the blank after the f is part of it.
    if (line.rfind("f ", 0) != 0) continue;
    std::istringstream corners(line.substr(2));
    std::size_t n = 0;
    for (std::string corner; corners >> corner;) ++n;
    sizes.push_back(n);
  }
  return sizes;
}

// Two materials, UVs, normals and five triangles, of which the third names a
// position that does not exist.
const char* const kDamagedObj = "mtllib two.mtl\n"
                                "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
                                "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                "vn 0 0 1\n"
                                "usemtl red\n"
                                "f 1/1/1 2/2/1 3/3/1\n"
                                "f 1/1/1 3/3/1 4/4/1\n"
                                "f 2/2/1 9/3/1 6/4/1\n"
                                "usemtl blue\n"
                                "f 2/1/1 5/2/1 6/3/1\n"
                                "f 2/1/1 6/3/1 3/4/1\n";
// The names have to match the usemtl lines of kDamagedObj, and the text has to be saved as
// two.mtl, the name its mtllib line gives.
const char* const kTwoMaterials = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";

TEST(HostileInputEndToEnd, ExportThatWritesNothingFails) {
  const std::string folder = makeScratchFolder("no_geometry");
  // Every face names a position that does not exist: the import keeps no triangle.
  writeText(folder + "/broken.obj", "v 0 0 0\nv 1 0 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 7/1/1\nf 5 6 7\n");
  // Only positions 1 and 2 exist, so corner 7 spoils the first face and the second has no valid
  // corner at all.
  const auto result = runTsnx(folder, {"-i", "broken.obj", "-e", "out/broken.glb"});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_TRUE(contains(result.err, "ERROR: Asset has no geometry: its mesh holds no triangle, so nothing was written "
                                   "to \"out/broken.glb\".\n"))
      << result.err;
  // The exit code alone would not show that an empty or partial GLB was left behind.
  EXPECT_FALSE(fs::exists(folder + "/out/broken.glb"));
}

TEST(HostileInputEndToEnd, SettingValuesAreCheckedWhenSet) {
  const std::string folder = makeScratchFolder("setting_values");
  // One refused value next to an acceptable one: the refusal of the first is enough to fail the
  // whole file.
  writeText(folder + "/bad.json", R"({"export:baseColorMapFormat": "JPG", "ao:enabled": true})");
  // One command line and what it must give. The texts are looked for as parts of the output, so a
  // row may quote just the beginning of a message, as the config file row does.
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;
    std::string err;
  };
  // Values are matched with their case: "Draco" is refused in the first row, "draco" accepted in
  // the sixth. Leaving a numeric range has two outcomes: 300 for export:jpgQuality is an error
  // with exit code 1, while 999 for export:ktxQuality is stored with a warning and exit code 0.
  const std::vector<Case> cases = {
      {{"-s", "export:geometryCompression", "Draco", "-g", "ao:enabled"},
       1,
       "",
       "ERROR: Invalid value \"Draco\" for setting \"export:geometryCompression\": allowed values are none, draco, "
       "dracoLossy.\n"},
      {{"-s", "export:baseColorMapFormat", "JPG"},
       1,
       "",
       "ERROR: Invalid value \"JPG\" for setting \"export:baseColorMapFormat\": allowed values are jpg, png, "
       "ktx-basis-etc1s, ktx-basis-uastc, auto, png8, jpeg, ktx, ktx2, ktx-basis-etcs1.\n"},
      {{"-s", "export:jpgQuality", "300"},
       1,
       "",
       "ERROR: Invalid value \"300\" for setting \"export:jpgQuality\": valid range is {1 .. 100}.\n"},
      {{"-s", "export:textureMapFilePrefix", "../.."},
       1,
       "",
       "ERROR: Invalid value \"../..\" for setting \"export:textureMapFilePrefix\": a file name prefix cannot hold a "
       "path separator.\n"},
      {{"-s", "export:ktxQuality", "999", "-g", "export:ktxQuality"},
       0,
       "",
       "WARNING: Value 999 for setting \"export:ktxQuality\" is outside its valid range {0 .. 255}; it is stored and "
       "limited where the setting is used.\n"},
      {{"-s", "export:baseColorMapFormat", "png8", "-s", "export:geometryCompression", "draco"}, 0, "", ""},
      {{"--read_config", "bad.json"},
       1,
       "",
       "ERROR: Invalid value \"JPG\" for setting \"export:baseColorMapFormat\""},
  };
  for (const Case& c : cases) {
    const auto result = runTsnx(folder, c.arguments);
    // The second argument labels a failure, being the setting or config file name, so every row
    // needs at least two arguments.
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[1] << "\n" << result.out << result.err;
    EXPECT_TRUE(contains(result.out, c.out)) << c.arguments[1] << "\n" << result.out;
    EXPECT_TRUE(contains(result.err, c.err)) << c.arguments[1] << "\n" << result.err;
  }
  // The refused file gives two messages, one for the value and one for the file. A row holds a
  // single error text, so the second message is checked in a run of its own.
  EXPECT_TRUE(contains(runTsnx(folder, {"--read_config", "bad.json"}).err,
                       "ERROR: Config file \"bad.json\" holds setting values that were refused.\n"));
}

TEST(HostileInputEndToEnd, DefaultConfigurationFile) {
  const std::string folder = makeScratchFolder("default_config");
  // Nested far deeper than any configuration: refused before parsing, the run goes on.
  writeText(folder + "/tsn_config.json", std::string(50000, '{'));
  // No argument names the config file: tsn_config.json is picked up from the folder of the run.
  // The -g command is there to show whether the run gets as far as its commands.
  const auto deep = runTsnx(folder, {"-g", "export:jpgQuality"});
  EXPECT_EQ(deep.exitCode, 0) << deep.out << deep.err;
  EXPECT_TRUE(contains(deep.err, "ERROR: Error when parsing config file: nesting deeper than 256 levels.\n"))
      << deep.err;
  // Nothing in this run sets the quality, so 90 is the value the setting starts with.
  EXPECT_TRUE(contains(deep.out, "Current value for setting \"export:jpgQuality\":\n90\n")) << deep.out;

  // A refused value in it stops the run before any command.
  writeText(folder + "/tsn_config.json", R"({"export:geometryCompression": "Draco"})");
  // This file replaces the deeply nested one. It parses, but holds a refused value, and that ends
  // the run with exit code 1 where the unparsed file still gave 0.
  const auto refused = runTsnx(folder, {"-g", "export:jpgQuality"});
  EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
  EXPECT_TRUE(contains(refused.err, "ERROR: Config file \"tsn_config.json\" holds setting values that were refused.\n"))
      << refused.err;
  EXPECT_FALSE(contains(refused.out, "Current value")) << refused.out;
}

TEST(HostileInputEndToEnd, ObjWithOneBadFaceIndexKeepsEverythingElse) {
  const std::string folder = makeScratchFolder("obj_bad_index");
  writeText(folder + "/damaged.obj", kDamagedObj);
  writeText(folder + "/two.mtl", kTwoMaterials);
  // The same damaged input goes through both writers; the OBJ result is the one read back as text
  // below.
  for (const char* target : {"out/damaged.obj", "out/damaged.glb"}) {
    const auto result = runTsnx(folder, {"-i", "damaged.obj", "-e", target});
    ASSERT_EQ(result.exitCode, 0) << target << "\n" << result.out << result.err;
    EXPECT_TRUE(contains(result.err, "WARNING: Input data seems to be corrupted, as it contains invalid vertex "
                                     "indices. The result may look unexpected.\n"))
        << result.err;
  }
  // Five faces go in and the third is lost, as it names position 9 of 6. The first two share the
  // diagonal from 1 to 3 and would fill a square, yet must stay triangles because they came in as
  // such.
  const std::string written = readText(folder + "/out/damaged.obj");
  EXPECT_EQ(faceSizes(written), (std::vector<std::size_t>{3, 3, 3, 3})) << written;
  // The lost face belongs to red, which keeps two others, so both materials must still be in use.
  EXPECT_TRUE(contains(written, "usemtl red")) << written;
  EXPECT_TRUE(contains(written, "usemtl blue")) << written;
  EXPECT_TRUE(contains(written, "/")) << "UVs and normals kept\n" << written;
}

TEST(HostileInputEndToEnd, ObjQuadsComeBackAsQuads) {
  const std::string folder = makeScratchFolder("obj_quads");
  // Two quads, a pentagon and a triangle.
  writeText(folder + "/quads.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nv 3 0.5 0\nv 3 2 0\n"
                                   "f 1 2 3 4\nf 2 5 6 3\nf 5 7 6\nf 3 6 8 4 1\n");
  // The web export triangulates for its own call only.
  const auto result = runTsnx(folder, {"-i", "quads.obj", "-w", "out/web", "-e", "out/quads.obj"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(fs::exists(folder + "/out/web/scene.gltf"));
  // The web export runs first on the same model. Had its triangulation stayed, the five faces
  // would come back as eight triangles: 2 + 2 + 3 + 1.
  std::vector<std::size_t> sizes = faceSizes(readText(folder + "/out/quads.obj"));
  // Sorted sizes make the check independent of the order in which faces are written: two quads and
  // the pentagon's quad give the 4s, the pentagon's remainder and the triangle the 3s.
  std::sort(sizes.begin(), sizes.end());
  // The pentagon's three triangles pair into one quad and a triangle.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3, 4, 4, 4})) << readText(folder + "/out/quads.obj");
}

TEST(HostileInputEndToEnd, ExportBelowAFileGivesTheDirectoryError) {
  const std::string folder = makeScratchFolder("export_below_file");
  // A regular file takes the name that the exports need for their folder, so creating the
  // directory must fail.
  writeText(folder + "/out", "a file, not a folder");
  writeText(folder + "/tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  for (const char* target : {"out/x.obj", "out/x.glb", "out/sub/x.ply"}) {
    const auto result = runTsnx(folder, {"-i", "tri.obj", "-e", target});
    EXPECT_EQ(result.exitCode, 1) << target;
    // The message names the direct parent of the target: "out" for the first two, "out/sub" for
    // the third, although the obstacle is "out" itself.
    const std::string directory = fs::path(target).parent_path().string();
    EXPECT_TRUE(contains(result.err, "ERROR: Unable to create directory '" + directory + "'!\n"))
        << target << "\n" << result.err;
    // The run has to stop at the directory; going on to open the target would add a second,
    // misleading error.
    EXPECT_FALSE(contains(result.err, "Cannot open file")) << result.err;
  }
  // The file in the way must survive the failed exports unchanged.
  EXPECT_EQ(readText(folder + "/out"), "a file, not a folder");
}

TEST(HostileInputEndToEnd, InputThatIsNotARegularFileIsRefused) {
  const std::string folder = makeScratchFolder("not_regular");
  // The folder bears a model's extension, so the refusal has to come from what the path is and not
  // from its name.
  fs::create_directory(folder + "/folder.obj");
  const auto result = runTsnx(folder, {"-i", "folder.obj"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(contains(result.err, "ERROR: Cannot read \"folder.obj\": not a regular file.\n")) << result.err;
}

TEST(HostileInputEndToEnd, WebExportWritesTheInfoFileWhenAsked) {
  const std::string folder = makeScratchFolder("web_info");
  writeText(folder + "/tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // Without the setting no info file may appear. The two runs write to separate folders, so
  // neither can see the other's output.
  const auto plain = runTsnx(folder, {"-i", "tri.obj", "-w", "out/plain"});
  ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
  EXPECT_FALSE(fs::exists(folder + "/out/plain/scene.gltf.export.json"));
  const auto result = runTsnx(folder, {"-i", "tri.obj", "-s", "export:writeInfo", "true", "-w", "out/web"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  // The comparison is exact: an empty JSON object with no line break after it.
  EXPECT_EQ(readText(folder + "/out/web/scene.gltf.export.json"), "{}");
}

} // namespace
