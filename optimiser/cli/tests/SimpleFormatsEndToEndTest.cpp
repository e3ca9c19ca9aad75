// tsnx runs that read and write the simple model formats with the committed
// fixtures, and their answers to bad input files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ChildProcess.h"
#include "testsupport/TextContains.h"
#include "FormatFixtures.h"

namespace {

namespace fs = std::filesystem;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

using tsnx::testing::kFormats;

using tsnx::test::contains;

// A folder holding copies of the fixture files named.
std::string fixtureFolder(const std::string& name, const std::vector<std::string>& files) {
  const std::string folder = makeScratchFolder(name);
  for (const std::string& file : files) {
    // Only the file name is kept, so "obj/tests/data/armchair.obj" arrives as "armchair.obj". Two
    // fixtures with the same file name cannot share a folder, since copy_file throws when the
    // target exists.
    fs::copy_file(kFormats + "/" + file, folder + "/" + fs::path(file).filename().string());
  }
  return folder;
}

// The OBJ comes with its material library and textures, so that an import finds them all in one
// folder.
const std::vector<std::string> kArmchair = {
    "obj/tests/data/armchair.obj", "obj/tests/data/armchair.mtl", "obj/tests/data/chair_basecolor.png",
    "obj/tests/data/chair_normal.jpg", "obj/tests/data/chair_metalrough.png", "obj/tests/data/chair_shininess.png"};

TEST(SimpleFormatsEndToEnd, ObjWithMaterialsAndTextures) {
  const std::string folder = fixtureFolder("obj_round_trip", kArmchair);
  const auto result = runTsnx(folder, {"-i", "armchair.obj", "-e", "out/chair.obj"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::string mtl = readText(folder + "/out/chair.mtl");
  // The line break at the end of each text makes it match a whole name: "newmtl fabric" followed
  // by more letters would not pass.
  for (const char* line : {"newmtl fabric\n", "map_Kd material0_basecolor.png\n", "map_Pm material0_metallic.png\n",
                           "map_Pr material0_roughness.png\n", "map_Ns material0_map_Ns.png\n", "newmtl leather\n"}) {
    EXPECT_TRUE(contains(mtl, line)) << line << mtl;
  }
  // The textures get new names but must keep their bytes, which shows that they were copied and
  // not encoded again.
  EXPECT_EQ(readText(folder + "/out/material0_basecolor.png"), readText(folder + "/chair_basecolor.png"));
  EXPECT_EQ(readText(folder + "/out/material0_normal.jpg"), readText(folder + "/chair_normal.jpg"));
  EXPECT_TRUE(contains(readText(folder + "/out/chair.obj"), "mtllib chair.mtl\n"));

  // Rewriting the export onto itself keeps every copied-through texture.
  const std::string before = readText(folder + "/out/material0_basecolor.png");
  // The run starts inside the export folder, so each texture is read from the path it is written
  // to. A writer that emptied the target before reading the source would lose the picture.
  const auto again = runTsnx(folder + "/out", {"-i", "chair.obj", "-e", "chair.obj"});
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_EQ(readText(folder + "/out/material0_basecolor.png"), before);
  EXPECT_EQ(readText(folder + "/out/material0_normal.jpg"), readText(folder + "/chair_normal.jpg"));
}

TEST(SimpleFormatsEndToEnd, PlyStlAndCtmFixtures) {
  const std::string folder =
      fixtureFolder("simple_formats", {"ply/tests/data/bust_scan.ply", "ply/tests/data/bust_scan.png",
                                       "stl/tests/data/bracket_ascii.stl", "ctm/tests/data/panel.ctm",
                                       "ctm/tests/data/panel.png", "ctm/tests/data/grid_mg2.ctm"});
  auto result = runTsnx(folder, {"-i", "bust_scan.ply", "-s", "export:preferBinaryFormat", "false", "-e",
                                 "out/scan.ply"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::string ply = readText(folder + "/out/scan.ply");
  // rfind with position 0 can match only at the very start, so this asks whether the file begins
  // with the text.
  EXPECT_EQ(ply.rfind("ply\nformat ascii 1.0\ncomment Created by Tessoran v5.4.3 | ", 0), 0u) << ply.substr(0, 200);
  EXPECT_TRUE(contains(ply, "\ncomment TextureFile material0_basecolor.png\n"));

  result = runTsnx(folder, {"-i", "bracket_ascii.stl", "-e", "out/bracket.stl"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::string stl = readText(folder + "/out/bracket.stl");
  EXPECT_EQ(stl.rfind("Created by Tessoran v5.4.3 | ", 0), 0u);
  // A binary STL has an 80-byte header, a 4-byte count and 50 bytes for each triangle. 84 + 50 *
  // 24 = 1,284 bytes therefore means that the ASCII input was written as binary with 24 triangles.
  EXPECT_EQ(stl.size(), 84u + 50u * 24u);

  result = runTsnx(folder, {"-i", "panel.ctm", "-e", "out/panel.ctm"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  // A separate program, ctmconv, has to be able to read the exported file. Its output is thrown
  // away and only its exit code counts, so it must be on the search path where the tests run.
  const std::string command = "ctmconv '" + folder + "/out/panel.ctm' '" + folder + "/out/panel.obj' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::exists(folder + "/out/material0_basecolor.png"));

  // A valid compressed file with far more values than bytes imports.
  result = runTsnx(folder, {"-i", "grid_mg2.ctm"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

TEST(SimpleFormatsEndToEnd, OneImportManyExportsLeaveTheAssetAlone) {
  const std::string folder = fixtureFolder("many_exports", kArmchair);
  // Face order optimisation is off so that the first and last OBJ can be compared as text. The
  // three other formats are exported between them, and a change that one of those made to the
  // asset would show in the last file.
  const auto result =
      runTsnx(folder, {"-s", "export:optimizeFaceOrder", "false", "-i", "armchair.obj", "-e", "out/m/before.obj",
                       "-e", "out/m/chair.ply", "-e", "out/m/chair.stl", "-e", "out/m/chair.ctm", "-e",
                       "out/m/after.obj"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  for (const char* file : {"chair.ply", "chair.stl", "chair.ctm"}) {
    // 84 bytes is an STL without any triangle; for the other two formats it serves as a plain
    // lower bound.
    EXPECT_GT(fs::file_size(folder + "/out/m/" + file), 84u) << file;
  }
  // The same objects, apart from the name of the material library.
  const std::string before = readText(folder + "/out/m/before.obj"), after = readText(folder + "/out/m/after.obj");
  // The comparison starts at the first object line, past the mtllib line that differs. Without an
  // object line, find gives npos and substr throws.
  EXPECT_EQ(after.substr(after.find("\no ")), before.substr(before.find("\no ")));
}

TEST(SimpleFormatsEndToEnd, BadInputs) {
  const std::string folder = makeScratchFolder("bad_simple_inputs");
  std::string ply = readText(kFormats + "/ply/tests/data/bust_scan.ply");
  // The header at the front still promises the full counts, while the last 100 bytes of data are
  // gone.
  writeText(folder + "/truncated.ply", ply.substr(0, ply.size() - 100));
  std::string stl = readText(kFormats + "/stl/tests/data/bracket_bin.stl");
  // 20 bytes are less than one 50-byte record, so the last triangle is cut in the middle. The
  // error expected below shows that the reader then tries the file as ASCII.
  writeText(folder + "/cut.stl", stl.substr(0, stl.size() - 20));
  std::string ctm = "OCTM";
  for (std::uint32_t field : {5u, 0u, 1000000u, 2000000u, 0u, 0u, 1u, 0u}) {
    ctm.append(reinterpret_cast<const char*>(&field), 4);
  }
  // The second field starts at byte 8, after the four letters and the first field, and is
  // overwritten with the method name. The length 4 is given because the string would otherwise end
  // before the null.
  ctm.replace(8, 4, std::string("RAW\0", 4));
  // The header is 4 + 8 * 4 = 36 bytes, so with 64 zeros the file has 100 bytes, far too few for
  // counts in the millions.
  writeText(folder + "/counts.ctm", ctm + std::string(64, '\0'));
  writeText(folder + "/m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\nf 1 2 3\n");
  writeText(folder + "/m.mtl", "newmtl m\nmap_Kd missing.png\n");
  // A plain file named "out" makes it impossible to create the export folder; only the last case
  // exports.
  writeText(folder + "/out", "a file where a folder should be");

  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> errors;
  };
  // Each text is a part that must appear. Where there are two, the first is the reader's own
  // reason and the second the closing message that names the file.
  const std::vector<Case> cases = {
      {{"-i", "nosuch.obj"}, 1, {"ERROR: Cannot load OBJ: ", "ERROR: Could not read \"nosuch.obj\"."}},
      {{"-i", "truncated.ply"}, 1, {"ERROR: PLY loader exception: ", "ERROR: Could not read \"truncated.ply\"."}},
      {{"-i", "cut.stl"},
       1,
       {"ERROR: Cannot parse file. Does not look like a valid ASCII STL file.",
        "ERROR: Could not process file \"cut.stl\"."}},
      {{"-i", "counts.ctm"}, 1, {"OpenCTM read error occured: 'CTM_BAD_FORMAT: file too small for its counts'"}},
      // The material is read without its texture, the model is valid.
      {{"-i", "m.obj"}, 0, {"WARNING: Cannot read image file \"missing.png\""}},
      // A file holds the place of the export folder.
      {{"-i", "m.obj", "-e", "out/x.obj"}, 1, {"ERROR: Unable to create directory 'out'!"}},
  };
  for (const auto& c : cases) {
    const auto result = runTsnx(folder, c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.back() << result.out << result.err;
    for (const std::string& error : c.errors) {
      // Both channels are searched together, so these cases do not fix which of them a message
      // goes to.
      EXPECT_TRUE(contains(result.err + result.out, error)) << error << "\n" << result.err;
    }
    // Every reader here says why, so the generic reason never follows; a
    // run that succeeds reports nothing as an error.
    EXPECT_FALSE(contains(result.err + result.out, "unknown reason")) << result.err;
    // The missing texture must stay a warning: an import that succeeds may not print an error as
    // well.
    if (c.exitCode == 0) EXPECT_FALSE(contains(result.err + result.out, "ERROR")) << result.err;
  }
}

} // namespace
