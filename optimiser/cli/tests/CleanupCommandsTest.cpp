// The duplicate-vertex and small-feature commands through the tsnx program.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "ChildProcess.h"
#include "GltfValidator.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

using tsnx::test::contains;

// OBJ text of closed boxes (12 triangles each): one of side 2, five of side
// 0.01 and two of side 0.5; the scene's largest side is 3.
std::string lumpsObj() {
  std::ostringstream obj;
  // OBJ indices start at 1 and run through the whole file, so each box refers to its corners from
  // its own base: 1, then 9, then 17.
  int base = 1;
  auto box = [&](double x, double y, double z, double side) {
    for (int k = 0; k < 8; ++k) {
      // The three bits of k pick the low or high end on x, y and z: k = 5, binary 101, is the
      // corner (x + side, y, z + side).
      obj << "v " << x + side * (k & 1) << " " << y + side * ((k >> 1) & 1) << " " << z + side * ((k >> 2) & 1)
          << "\n";
    }
    // Two triangles for each of the six sides, wound to face outwards. A box uses its own eight
    // vertices, so it shares none with another box.
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) {
      obj << "f " << base + f[0] << " " << base + f[1] << " " << base + f[2] << "\n";
    }
    base += 8;
  };
  box(0, 0, 0, 2);
  // The small boxes start 0.3 apart with a side of 0.01, and the boxes as placed do not touch, so
  // each counts as a feature of its own: 1 + 5 + 2 = 8 features and 96 triangles.
  for (int i = 0; i < 5; ++i) box(0.1 + 0.3 * i, 0.1, -1, 0.01);
  box(0, -1, 0, 0.5);
  box(1, -1, 0, 0.5);
  return obj.str();
}

// Vertex and face counts of an OBJ file.
std::pair<int, int> objCounts(const std::string& path) {
  // A missing file reads as empty text and gives the counts 0 and 0.
  std::istringstream in(readText(path));
  std::string line;
  int vertices = 0, faces = 0;
  while (std::getline(in, line)) {
    // The space after the letter matters: it keeps "vt" and "vn" lines from counting as vertices.
    if (line.rfind("v ", 0) == 0) ++vertices;
    if (line.rfind("f ", 0) == 0) ++faces;
  }
  return {vertices, faces};
}

TEST(CleanupCommandsEndToEnd, SmallFeatureThresholds) {
  struct Case {
    std::vector<std::string> threshold;
    int exitCode;
    std::vector<std::string> outParts;
    std::string err;
    // -1 skips the look at out.obj for the cases that end in an error.
    int facesLeft;
  };
  // With no value the limit is 1% of 3, or 0.03: the five boxes of 0.01 go, 5 * 12 = 60 triangles,
  // and 36 stay. A feature exactly as long as the limit is kept, so 0.5 removes the same five,
  // while 0.6 also takes the two boxes of 0.5: 7 * 12 = 84 gone, 12 left. 20% of 3 is 0.6 again.
  // An empty value means 0.01, which the smallest boxes are not below.
  const std::vector<Case> cases = {
      {{},
       0,
       {"Removing small features with the longest axis smaller than 1% of the total bounding box longest axis.\n",
        "Found 8 features, 5 of which are considered small.\n", "Removed 60 triangles.\n"},
       "",
       36},
      {{"0.5"},
       0,
       {"Removing small features with longest axis shorter than 0.5.\n",
        "Found 8 features, 5 of which are considered small.\n"},
       "",
       36},
      {{"0.6"}, 0, {"Found 8 features, 7 of which are considered small.\n", "Removed 84 triangles.\n"}, "", 12},
      {{""},
       0,
       {"Removing small features with longest axis shorter than 0.01.\n",
        "Found 8 features, 0 of which are considered small.\n"},
       "",
       96},
      {{"20%"}, 0, {"smaller than 20% of the total", "7 of which are considered small"}, "", 12},
      {{"-1%"}, 2, {}, "ERROR: Remove small feature parameter should be a number or percentage greater or equal to 0.\n", -1},
      {{"abc"}, 1, {}, "ERROR: Remove small feature parameter should be a number or percentage.\n", -1},
      {{"%"}, 1, {}, "ERROR: Remove small feature parameter should be a number or percentage.\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold.empty() ? std::string("(no value)") : "[" + c.threshold[0] + "]");
    const std::string folder = makeScratchFolder("small_features");
    writeText(folder + "/lumps.obj", lumpsObj());
    std::vector<std::string> arguments{"-i", "lumps.obj", "--remove_small_features"};
    // A value that looks like an option is attached with '='.
    if (!c.threshold.empty() && c.threshold[0].rfind("-", 0) == 0) {
      arguments.back() += "=" + c.threshold[0];
    } else {
      // No value adds nothing here, while an empty value adds an empty argument; tsnx treats the
      // two differently, 1% against a length of 0.01.
      arguments.insert(arguments.end(), c.threshold.begin(), c.threshold.end());
    }
    arguments.insert(arguments.end(), {"-e", "out.obj"});
    const auto result = runTsnx(folder, arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    for (const auto& part : c.outParts) {
      EXPECT_TRUE(contains(result.out, part)) << part << "\n--- stdout:\n" << result.out;
    }
    if (!c.err.empty()) {
      EXPECT_TRUE(contains(result.err, c.err)) << result.err;
    }
    if (c.facesLeft >= 0) {
      // The written file is counted too, so the printed numbers alone cannot pass the test.
      EXPECT_EQ(objCounts(folder + "/out.obj").second, c.facesLeft);
    }
  }
}

// An ASCII STL of an n x n grid in the plane z = 0 (every triangle with
// corners of its own) and one degenerate triangle.
std::string soupStl(int n) {
  std::ostringstream stl;
  stl << "solid soup\n";
  // Each facet writes out its three corners in full, since STL has no shared vertices;
  // neighbouring triangles repeat them.
  auto facet = [&](double ax, double ay, double bx, double by, double cx, double cy) {
    stl << "facet normal 0 0 1\nouter loop\n";
    stl << "vertex " << ax << " " << ay << " 0\nvertex " << bx << " " << by << " 0\nvertex " << cx << " " << cy
        << " 0\n";
    stl << "endloop\nendfacet\n";
  };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      // Each cell is cut along the diagonal from (i, j) to (i + 1, j + 1). Both halves run
      // counter-clockwise seen from +z, in agreement with the stated normal 0 0 1.
      facet(i, j, i + 1, j, i + 1, j + 1);
      facet(i, j, i + 1, j + 1, i, j + 1);
    }
  }
  // Its first two corners coincide, so it has no area.
  facet(0, 0, 0, 0, 1, 1);
  stl << "endsolid soup\n";
  return stl.str();
}

TEST(CleanupCommandsEndToEnd, DuplicateVerticesOfATriangleSoup) {
  const std::string folder = makeScratchFolder("soup");
  // The soup holds 2 * 144 + 1 = 289 facets with 867 corners; 13 * 13 = 169 vertices and 288 faces
  // must come out.
  const int n = 12;
  writeText(folder + "/soup.stl", soupStl(n));
  const auto result = runTsnx(folder, {"-i", "soup.stl", "--remove_duplicate_vertices", "-e", "out.obj"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const auto [vertices, faces] = objCounts(folder + "/out.obj");
  // One vertex per grid point (the normals agree); the degenerate triangle is gone.
  EXPECT_EQ(vertices, (n + 1) * (n + 1));
  EXPECT_EQ(faces, 2 * n * n);
}

TEST(CleanupCommandsEndToEnd, BadIndexObjLosesOnlyItsTriangle) {
  const std::string folder = makeScratchFolder("bad_vt_vn");
  // The second face names position 9 where the file has four; its texture coordinate 4 and normal
  // 1 do exist, so the position index is the one thing wrong with it.
  writeText(folder + "/bad.obj",
            "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 9/4/1\n");
  const auto result =
      runTsnx(folder, {"-i", "bad.obj", "--remove_duplicate_vertices", "-e", "out.obj", "-e", "out.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(contains(result.out + result.err, "Input data seems to be corrupted")) << result.out << result.err;
  const auto [vertices, faces] = objCounts(folder + "/out.obj");
  EXPECT_EQ(faces, 1);
  // The surviving triangle uses corners 1 to 3. The fourth vertex belongs to no face and must not
  // be written.
  EXPECT_EQ(vertices, 3);
  // The arrays the export writes agree with each other.
  tsnx::testing::expectValid(folder + "/out.glb");
}

TEST(CleanupCommandsEndToEnd, EmptyStackMessages) {
  const std::pair<const char*, const char*> cases[] = {
      {"--remove_duplicate_vertices", "ERROR: There is no mesh to remove duplicate vertices from!\n"},
      {"--remove_small_features", "ERROR: Unable to remove small features: no asset available!\n"},
  };
  // No input is given, so each command meets an empty stack; it must fail with exit code 1 and its
  // own message.
  for (const auto& [option, message] : cases) {
    const std::string folder = makeScratchFolder("cleanup_empty");
    const auto result = runTsnx(folder, {option});
    EXPECT_EQ(result.exitCode, 1) << option;
    EXPECT_TRUE(contains(result.err, message)) << result.err;
  }
}

} // namespace
