// The decimate command: its target syntax and checks, and tsnx runs that
// reduce the committed fixtures.

#include "DecimationStop.h"
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ChildProcess.h"
#include "cli/SimplificationCommand.h"
#include "testsupport/ObjText.h"
#include "testsupport/SurfaceDistance.h"
#include "testsupport/TextContains.h"
#include "FormatFixtures.h"

namespace {

namespace fs = std::filesystem;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::runTsnx;

using tsnx::testing::kFormats;

using tsnx::test::contains;

// Parsing alone is tested here, with no range check: "v:-1" and "f:150%" come back as -1 and 150.
// The command refuses unusable values later, as the last test of this file shows for NaN.
TEST(DecimationTargetTest, TextsGiveKindsAndValues) {
  struct Case {
    const char* text;
    int kind;
    double value;
  };
  // The kind is 1 for faces plus 2 for a percentage, so "f:25%" gives 1 + 2 = 3 and "v:50%" gives
  // 2. A text without a prefix counts vertices, which is why "1000" gives 0 and "50%" gives 2.
  const Case cases[] = {{"v:50%", 2, 50}, {"50%", 2, 50},   {"f:1000", 1, 1000}, {"1000", 0, 1000},
                        {"f:25%", 3, 25}, {"v:0", 0, 0},    {"f:150%", 3, 150},  {"v:-1", 0, -1},
                        {"v:1e3", 0, 1000}};
  for (const Case& c : cases) {
    // No case expects -7 as kind or value, so a parse that leaves either output unset fails the
    // comparisons below.
    double value = -7;
    int kind = -7;
    tsnx::parseDecimationTarget(c.text, value, kind);
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  double value = 0;
  int kind = 0;
  // NaN needs its own check because it compares unequal even to itself and would fail the table's
  // EXPECT_EQ.
  tsnx::parseDecimationTarget("v:nan", value, kind);
  EXPECT_TRUE(std::isnan(value));
  // The syntax is strict: a space before the percent sign, a missing number and an upper-case
  // prefix all throw.
  for (const char* bad : {"v:50 %", "v:", "%", "V:50%", "f:", "x"}) {
    EXPECT_THROW(tsnx::parseDecimationTarget(bad, value, kind), std::invalid_argument) << bad;
  }
}

// The vertex and face counts of a binary PLY written by tsnx.
void plyCounts(const std::string& path, int& vertices, int& faces) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // Both counts stay at -1 if the file cannot be opened or its header lacks the element, so a
  // caller's check for more than 0 also catches a missing output.
  vertices = faces = -1;
  // Stopping at end_header keeps the binary data after it from being read as text lines.
  while (std::getline(in, line) && line != "end_header") {
    std::istringstream words(line);
    std::string a, b;
    int n = 0;
    // "element vertex 40" gives a = "element", b = "vertex" and n = 40. Where the third word is
    // not a number the extraction fails, which does no harm because such lines do not pass the
    // tests below.
    words >> a >> b >> n;
    if (a == "element" && b == "vertex") vertices = n;
    if (a == "element" && b == "face") faces = n;
  }
}

TEST(DecimationCommandEndToEnd, ScanToHalfItsFaces) {
  const std::string folder = makeScratchFolder("decimate_bust");
  fs::copy_file(kFormats + "/ply/tests/data/bust_scan.ply", folder + "/bust_scan.ply");
  const auto result = runTsnx(folder, {"-i", "bust_scan.ply", "-d", "f:50%", "-e", "out/bust.ply"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(contains(result.out, "Executing decimation with edge collapses, using a target number of 50% of faces."))
      << result.out;
  // Into a pipe the console bar is not drawn (TerminalTest shows it on a
  // terminal).
  EXPECT_FALSE(contains(result.out, "% [")) << result.out;
  int vertices = 0, faces = 0;
  plyCounts(folder + "/out/bust.ply", vertices, faces);
  EXPECT_GT(faces, 0);
  // Half of the 96 faces would move more of the lumpy sphere's surface than
  // the decimation may: the run stops short and says so.
  EXPECT_TRUE(tsnx::testing::reachedOrStoppedToKeepTheSurface(result.out, std::size_t(faces), 48)) << result.out;
}

// Returns the whole file unchanged, or an empty string if it cannot be opened.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The scan's south pole is eight copies about 1e-16 apart, ringed by sliver
// triangles: a quarter of the faces still spreads the reduction over the
// whole lumpy sphere instead of folding everything away from the pole into
// one apex.
TEST(DecimationCommandEndToEnd, ScanKeepsItsShapeAtAQuarterOfItsFaces) {
  const std::string folder = makeScratchFolder("decimate_bust_shape");
  fs::copy_file(kFormats + "/ply/tests/data/bust_scan.ply", folder + "/bust_scan.ply");
  // A run without -d only converts the scan, so both surfaces compared below come from the same
  // exporter and parser.
  auto result = runTsnx(folder, {"-i", "bust_scan.ply", "-e", "out/input.obj"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  result = runTsnx(folder, {"-i", "bust_scan.ply", "-d", "f:25%", "-e", "out/quarter.obj"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const tsntest::ObjFaces input = tsntest::parseObjFaces(fileText(folder + "/out/input.obj"));
  const tsntest::ObjFaces quarter = tsntest::parseObjFaces(fileText(folder + "/out/quarter.obj"));
  // Pins the fixture's size, on which the target of 24 faces (25% of 96) depends.
  ASSERT_EQ(input.faces.size(), 96u);
  // A floor at half the target, so that a run which collapses far past 24 faces fails.
  EXPECT_GT(quarter.faces.size(), 12u);
  EXPECT_TRUE(tsnx::testing::reachedOrStoppedToKeepTheSurface(result.out, quarter.faces.size(), 24)) << result.out;
  const tsntest::SurfaceDistance d = tsntest::measureSurfaceDistance(
      input.positions, tsntest::fanTriangles(input), quarter.positions, tsntest::fanTriangles(quarter), 4000);
  // Relative to the diagonal; the folded result was 0.25 away.
  EXPECT_LT(d.hausdorff, 0.09);
}

TEST(DecimationCommandEndToEnd, PhaseLinesAtDetailLevel) {
  const std::string folder = makeScratchFolder("decimate_bust40");
  fs::copy_file(kFormats + "/ply/tests/data/bust_scan.ply", folder + "/bust_scan.ply");
  // The phase lines are looked for at infoLevel 4, so the setting is part of what is tested.
  const auto result =
      runTsnx(folder, {"-s", "logging:infoLevel", "4", "-i", "bust_scan.ply", "-d", "v:40", "-e", "out/bust40.ply"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  // Each search starts where the previous text was found, so the texts must appear in this order,
  // with other output allowed between them. The final " vertices, " therefore counts only after
  // "Finished, took ".
  std::size_t at = 0;
  for (const char* line : {"Collapse unconnected vertices enabled, removing duplicate vertices.",
                           "Building connectivity helper structures.", "Using reference (mean) edge length of ",
                           "Setting up collapsable edges and vertices.", "Computing initial quadrics.",
                           "Initializing edges.", "Start collapsing.", "Target number of max. 40 vertices reached (",
                           "Reported numbers: ", "Finished collapsing. Setting up result.", "Computed result, ",
                           "Finished, took ", " vertices, "}) {
    const std::size_t found = result.out.find(line, at);
    // This must end the test: carrying npos on as the next start would make every later search
    // fail too.
    ASSERT_NE(found, std::string::npos) << line << "\n" << result.out;
    at = found;
  }
  int vertices = 0, faces = 0;
  plyCounts(folder + "/out/bust40.ply", vertices, faces);
  // Needed beside the upper bound, since the -1 of an unread header would pass as at most 40.
  EXPECT_GT(vertices, 0);
  EXPECT_LE(vertices, 40);
}

TEST(DecimationCommandEndToEnd, DefaultTargetAndBadTargets) {
  const std::string folder = makeScratchFolder("decimate_default");
  fs::copy_file(kFormats + "/ply/tests/data/bust_scan.ply", folder + "/bust_scan.ply");
  // Here -d has no value and is followed directly by -e, so the target must come from
  // decimation:defaultTarget. The message checked below names 25% of faces, which shows that the
  // setting was used.
  auto result = runTsnx(folder, {"-s", "decimation:defaultTarget", "f:25%", "-i", "bust_scan.ply", "-d", "-e",
                                 "out/quarter.ply"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  int vertices = 0, faces = 0;
  plyCounts(folder + "/out/quarter.ply", vertices, faces);
  EXPECT_TRUE(contains(result.out, "using a target number of 25% of faces.")) << result.out;
  EXPECT_TRUE(tsnx::testing::reachedOrStoppedToKeepTheSurface(result.out, std::size_t(faces), 24)) << result.out;
  struct Case {
    const char* target;
    const char* message;
  };
  // The first two texts carry NaN, once as a plain number and once as a percentage, and each has
  // its own message. NaN makes every ordered comparison false, so a check such as value <= 0 would
  // not catch it. The third text already fails in the parser.
  for (const Case& c : {Case{"v:nan", "Decimation target must be a positive value."},
                        Case{"f:nan%", "Decimation target percentage must be between 0 and 100."},
                        Case{"v:50 %", "Unable to parse decimation parameters ("}}) {
    result = runTsnx(folder, {"-i", "bust_scan.ply", "-d", c.target});
    EXPECT_NE(result.exitCode, 0) << c.target;
    // The reason must arrive on standard error, and a non-zero exit code alone is not enough.
    EXPECT_TRUE(contains(result.err, c.message)) << c.target << "\n" << result.err;
  }
}

} // namespace
