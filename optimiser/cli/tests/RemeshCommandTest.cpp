// The remesh command: its target syntax, and tsnx runs that remesh a torus
// into quads or quad-dominant meshes, or refuse bad targets.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ChildProcess.h"
#include "TorusObj.h"
#include "cli/RemeshCommand.h"
#include "testsupport/TextContains.h"

namespace {

namespace fs = std::filesystem;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::runTsnx;
using tsnx::testing::writeTorus;

using tsnx::test::contains;

// Checks the target parser directly on texts, and the whole program by running it in a scratch
// folder on a generated torus. The written OBJ is read back into face sizes, faces per vertex and
// positions, and the tests put bounds on these instead of comparing exact meshes. Refused runs are
// judged by exit code and error text. Each run needs torus.obj in its folder first, as the
// arguments name it relative to there.
TEST(RemeshTargetTest, TextsGiveKindsAndNumberTexts) {
  struct Case {
    const char* text;
    int kind;
    const char* number;
  };
  // A leading f: adds 1 to the kind and a trailing % adds 2, so "f:25%" is 3 with "25". The prefix
  // is case-sensitive and needs its colon: "F:10" and "f" stay whole with kind 0. Empty number
  // texts come out of the parser unjudged.
  const Case cases[] = {{"5000", 0, "5000"}, {"f:5000", 1, "5000"}, {"50%", 2, "50"}, {"v:50%", 2, "50"},
                        {"f:25%", 3, "25"},  {"f:", 1, ""},         {"v:", 0, ""},   {"", 0, ""},
                        {"%", 2, ""},        {"f", 0, "f"},         {"F:10", 0, "F:10"}, {"f:%", 3, ""}};
  for (const Case& c : cases) {
    int kind = -1;
    std::string number = "x";
    tsnx::parseRemeshTarget(c.text, kind, number);
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
  }
}

struct ObjSummary {
  std::vector<std::array<double, 3>> positions;
  std::map<int, int> facesBySize;
  std::map<int, int> valence; // vertex -> number of faces around it
  int texCoords = 0;
  int faces = 0;
};

ObjSummary readObj(const std::string& path) {
  ObjSummary summary;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "v") {
      std::array<double, 3> p{};
      words >> p[0] >> p[1] >> p[2];
      summary.positions.push_back(p);
    } else if (tag == "vt") {
      ++summary.texCoords;
    } else if (tag == "f") {
      int corners = 0;
      std::string corner;
      while (words >> corner) {
        ++corners;
        // stoi stops at a slash, so "12/5/7" counts for vertex 12. A vertex that no face uses gets
        // no entry.
        ++summary.valence[std::stoi(corner)];
      }
      ++summary.facesBySize[corners];
      ++summary.faces;
    }
  }
  return summary;
}

TEST(RemeshCommandEndToEnd, TorusIntoQuadsNearTheTarget) {
  const std::string folder = makeScratchFolder("remesh_torus");
  writeTorus(folder + "/torus.obj");
  const auto result = runTsnx(folder, {"-i", "torus.obj", "-r", "f:400", "-e", "out/r.obj"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(contains(result.out, "Executing remesh command.")) << result.out;
  const ObjSummary obj = readObj(folder + "/out/r.obj");
  // The one size present must be 4; this check alone would also pass a pure triangle mesh.
  EXPECT_EQ(obj.facesBySize.size(), 1u);
  EXPECT_EQ(obj.facesBySize.count(4), 1u);
  EXPECT_NEAR(obj.faces, 400, 0.3 * 400);
  EXPECT_EQ(obj.texCoords, 0);
  // The torus is closed: every vertex is interior.
  int regular = 0;
  // A closed quad mesh of a torus has as many vertices as faces, so the average is four faces per
  // vertex; a tenth may deviate.
  for (const auto& [vertex, count] : obj.valence) regular += count == 4;
  EXPECT_GE(regular, 0.9 * obj.valence.size());
  // The output lies on the torus, well within one target edge (about 0.3).
  for (const auto& p : obj.positions) {
    // Signed distance from the centre circle of radius 1, within the xy plane: (1.4, 0, 0) gives
    // 0.4, which with z = 0 matches the tube radius 0.4.
    const double ring = std::hypot(p[0], p[1]) - 1.0;
    EXPECT_LT(std::fabs(std::hypot(ring, p[2]) - 0.4), 0.03);
  }
}

TEST(RemeshCommandEndToEnd, QuadDominantKeepsSomeTriangles) {
  const std::string folder = makeScratchFolder("remesh_dominant");
  writeTorus(folder + "/torus.obj");
  const auto result =
      runTsnx(folder, {"-s", "remeshing:quadDominant", "true", "-i", "torus.obj", "-r", "v:50%", "-e", "out/r.obj"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  // Not const, as operator[] adds a zero entry for a size that is absent.
  ObjSummary obj = readObj(folder + "/out/r.obj");
  EXPECT_GT(obj.facesBySize[4], 0);
  EXPECT_GE(obj.facesBySize[4], 0.5 * obj.faces);
  EXPECT_EQ(obj.facesBySize[3] + obj.facesBySize[4], obj.faces);
  EXPECT_NEAR(obj.positions.size(), 320, 0.3 * 320); // half of the 640 input vertices
}

TEST(RemeshCommandEndToEnd, BadTargetsAndStacksSayWhy) {
  const std::string folder = makeScratchFolder("remesh_bad");
  writeTorus(folder + "/torus.obj");
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;
  };
  // In the first case the bare -r already leaves a mesh that is not all triangles, which the
  // second -r refuses. 3000000000 does not fit a signed 32-bit integer. Text that is no number at
  // all fails in the cast with exit code 1, whereas numbers the command refuses give 2.
  const Case cases[] = {
      {{"-i", "torus.obj", "-r", "-r"}, 2,
       "'remesh' is incompatible with the current top asset. Reason: 'Only supports triangle meshes.'"},
      {{"-i", "torus.obj", "-r", "2.5"}, 2, "Remesh parameter for vertex count should be a number."},
      {{"-i", "torus.obj", "-r", "0.5"}, 2, "Remesh parameter for vertex count should be a number larger than 0."},
      {{"-i", "torus.obj", "-r", "f:3000000000"}, 2, "Remesh parameter for face count should be a number."},
      {{"-i", "torus.obj", "-r", "f:0%"}, 2, "Remesh parameter for target percentage should be a number larger than 0."},
      {{"-i", "torus.obj", "-r", "f:"}, 1, "bad lexical cast"},
      {{"-i", "torus.obj", "-r", "f:abc"}, 1, "bad lexical cast"},
      {{"-r", "f:100"}, 1, "There is no asset to remesh."},
  };
  for (const Case& c : cases) {
    const auto result = runTsnx(folder, c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.back() << result.err;
    EXPECT_TRUE(contains(result.err, c.message)) << c.arguments.back() << result.err;
  }
}

} // namespace
