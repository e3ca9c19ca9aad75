// The unwrap and triangulate commands through the tsnx program. Written
// layouts are checked by a brute-force overlap test over all UV triangle
// pairs, independent of the atlas code.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "accuracy/BunnyObj.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

using tsnx::test::contains;

// A closed UV sphere (rings x segments quads, triangle fans at the poles)
// followed by a flat quad grid as a second object in the same mesh.
std::string sphereObj(int rings, int segments) {
  // Vertices go out in the order the face formulas count on: the north pole is OBJ vertex 1, then
  // each ring from north to south, then the south pole. OBJ numbers start at 1, so reordering
  // these writes would silently rewire the mesh. A sphere of 8 rings and 12 segments has 2 * 12 *
  // 7 = 168 triangles.
  std::ostringstream obj;
  const double pi = 3.14159265358979323846;
  obj << "v 0 1 0\n";
  // Rings 1 to rings - 1 only: the poles are single vertices, since rings 0 and rings would each
  // collapse to a point and give zero-area triangles.
  for (int r = 1; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const double theta = pi * r / rings, phi = 2 * pi * s / segments;
      obj << "v " << std::sin(theta) * std::cos(phi) << " " << std::cos(theta) << " "
          << std::sin(theta) * std::sin(phi) << "\n";
    }
  }
  obj << "v 0 -1 0\n";
  // One past the last ring vertex. With 8 rings and 12 segments the rings take numbers 2 to 85 and
  // the south pole is 2 + 7 * 12 = 86.
  const int south = 2 + (rings - 1) * segments;
  // The modulo closes the seam: ring(1, 12) with 12 segments is again vertex 2, so the last quad
  // shares its vertices with the first and the surface has no boundary.
  auto ring = [&](int r, int s) { return 2 + (r - 1) * segments + (s % segments); };
  // The corner order s + 1 before s turns the cap outwards, matching the bands and the south cap;
  // swapping it here alone would leave neighbouring faces with opposite windings.
  for (int s = 0; s < segments; ++s) obj << "f 1 " << ring(1, s + 1) << " " << ring(1, s) << "\n";
  // Each pass joins ring r to ring r + 1, so the loop ends one ring early: 8 rings give 6 bands,
  // and the two caps close the rest.
  for (int r = 1; r + 1 < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      obj << "f " << ring(r, s) << " " << ring(r, s + 1) << " " << ring(r + 1, s + 1) << "\n";
      obj << "f " << ring(r, s) << " " << ring(r + 1, s + 1) << " " << ring(r + 1, s) << "\n";
    }
  }
  for (int s = 0; s < segments; ++s)
    obj << "f " << south << " " << ring(rings - 1, s) << " " << ring(rings - 1, s + 1) << "\n";
  return obj.str();
}

// Common form for layouts read from OBJ text and from GLB meshes, so that both go through the same
// overlap count. Triangle corners are zero-based and address a pair: number k stands for uvs[2k]
// and uvs[2k + 1].
struct UVLayout {
  std::vector<double> uvs;          // two per UV vertex
  std::vector<std::array<int, 3>> triangles; // UV vertex numbers
};

// The texture coordinates and the UV corners of every face of an OBJ file
// (faces are fanned into triangles).
UVLayout readLayout(const std::string& path) {
  UVLayout layout;
  std::istringstream in(readText(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    // The order of the "vt" lines gives the UV vertex its number. Faces store only numbers and are
    // resolved after the whole file is read, so they may stand before the coordinates they use.
    if (tag == "vt") {
      double u = 0, v = 0;
      fields >> u >> v;
      layout.uvs.push_back(u);
      layout.uvs.push_back(v);
    } else if (tag == "f") {
      std::vector<int> corners;
      std::string corner;
      while (fields >> corner) {
        const std::size_t slash = corner.find('/');
        // A corner without a slash names no UV vertex and is left out; a face that ends up with
        // fewer than three corners adds no triangle.
        if (slash == std::string::npos) continue;
        // Parsing stops at the next slash, so "3/7/2" yields 7 and is stored as 6. A corner with
        // an empty UV field, such as "3//2", makes stoi throw.
        corners.push_back(std::stoi(corner.substr(slash + 1)) - 1);
      }
      // The fan starts at the first corner: a quad with corners 0, 1, 2, 3 becomes (0, 1, 2) and
      // (0, 2, 3). That covers convex faces exactly.
      for (std::size_t k = 2; k < corners.size(); ++k) layout.triangles.push_back({corners[0], corners[k - 1], corners[k]});
    }
  }
  return layout;
}

// Twice the signed area of abc, positive when the corners run counterclockwise with v pointing up.
// For (0, 0), (1, 0), (0, 1) it is 1, and it is 0 for points on one line, so thresholds compared
// with it are areas and not distances.
double orient(const double* a, const double* b, const double* c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Whether p lies strictly inside triangle t (either winding).
bool strictlyInside(const double* p, const double* t[3], double eps) {
  // A point inside is on the same side of all three edges, whichever way the triangle winds. A
  // point on an edge makes one value 0 and fails both tests, so touching does not count.
  const double o0 = orient(t[0], t[1], p), o1 = orient(t[1], t[2], p), o2 = orient(t[2], t[0], p);
  return (o0 > eps && o1 > eps && o2 > eps) || (o0 < -eps && o1 < -eps && o2 < -eps);
}

// A proper crossing needs c and d on opposite sides of ab, and a and b on opposite sides of cd.
// Segments that share an endpoint or lie on one line give a value near 0 and are not counted,
// which lets neighbouring triangles of a chart share edges and corners.
bool segmentsCross(const double* a, const double* b, const double* c, const double* d, double eps) {
  const double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
  return ((o1 > eps && o2 < -eps) || (o1 < -eps && o2 > eps)) && ((o3 > eps && o4 < -eps) || (o3 < -eps && o4 > eps));
}

// Number of UV triangle pairs whose interiors overlap: a proper edge
// crossing, a corner strictly inside the other triangle, or coinciding
// centroids inside each other.
int overlappingPairs(const UVLayout& layout) {
  const double eps = 1e-12;
  int pairs = 0;
  const std::size_t n = layout.triangles.size();
  // Points into the layout's own storage, so corner numbers must be valid for uvs and the layout
  // must outlive the pointers. Both hold for the loops below as long as the layout was built with
  // matching numbers.
  auto corner = [&](std::size_t t, int k) { return &layout.uvs[2 * std::size_t(layout.triangles[t][k])]; };
  for (std::size_t i = 0; i < n; ++i) {
    const double* a[3] = {corner(i, 0), corner(i, 1), corner(i, 2)};
    // A triangle without area has no interior to overlap, and its near-zero orientations would say
    // nothing reliable.
    if (std::fabs(orient(a[0], a[1], a[2])) < 1e-14) continue;
    const double ca[2] = {(a[0][0] + a[1][0] + a[2][0]) / 3, (a[0][1] + a[1][1] + a[2][1]) / 3};
    // Starting at i + 1 visits each unordered pair once. The cost is quadratic: 168 triangles make
    // 14,028 pairs, so inputs are best kept small.
    for (std::size_t j = i + 1; j < n; ++j) {
      const double* b[3] = {corner(j, 0), corner(j, 1), corner(j, 2)};
      if (std::fabs(orient(b[0], b[1], b[2])) < 1e-14) continue;
      // Two identical triangles have no corner strictly inside each other and no proper edge
      // crossing; only the centroid reveals them. For (0, 0), (1, 0), (0, 1) it is (1/3, 1/3),
      // with all three orientations at 1/3.
      bool overlap = strictlyInside(ca, b, eps);
      for (int k = 0; k < 3 && !overlap; ++k) {
        overlap = strictlyInside(b[k], a, eps) || strictlyInside(a[k], b, eps);
        for (int l = 0; l < 3 && !overlap; ++l) overlap = segmentsCross(a[k], a[(k + 1) % 3], b[l], b[(l + 1) % 3], eps);
      }
      if (overlap) ++pairs;
    }
  }
  return pairs;
}

// Searches a metrics tree for the object holding key.
const nlohmann::json* findNode(const nlohmann::json& node, const std::string& key) {
  if (!node.is_object() && !node.is_array()) return nullptr;
  // The result is the object around the key, not the key's value, so a caller can read the
  // neighbouring entries from it. It points into the tree passed in and is valid only while that
  // tree lives.
  if (node.is_object() && node.contains(key)) return &node;
  for (const auto& child : node) {
    if (const nlohmann::json* found = findNode(child, key)) return found;
  }
  return nullptr;
}

// Reads the written file back rather than trusting the program's own figures. The fatal check
// returns from this helper only; the calling test carries on.
void expectPackedLayout(const std::string& path) {
  const UVLayout layout = readLayout(path);
  // An empty layout has no overlapping pairs and no coordinate out of range, so without this check
  // a file lacking UVs would pass.
  ASSERT_FALSE(layout.triangles.empty());
  for (double v : layout.uvs) {
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
  }
  EXPECT_EQ(overlappingPairs(layout), 0);
}

TEST(UnwrapCommandEndToEnd, SphereGetsOnePackedAtlasWithMetrics) {
  const std::string folder = makeScratchFolder("unwrap_sphere");
  writeText(folder + "/sphere.obj", sphereObj(8, 12));
  const auto run = runTsnx(folder, {"-i", "sphere.obj", "-u", "--print_info", "--write_metrics", "out/m.json", "-e",
                                    "out/s.obj"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The chart count before " charts into atlas." is left out of the expected text, because the
  // test does not fix how many charts the method makes.
  for (const char* line : {"Executing unwrapping command.\n", "Unwrapping 1 mesh.\n", " charts into atlas.\n",
                           "Done.\n", "\"avgAngleDistortion\"", "\"maxAngleDistortion\""}) {
    EXPECT_TRUE(contains(run.out, line)) << line << "\n" << run.out;
  }
  expectPackedLayout(folder + "/out/s.obj");
  const nlohmann::json metrics = nlohmann::json::parse(readText(folder + "/out/m.json"));
  const nlohmann::json* node = findNode(metrics, "countCharts");
  ASSERT_NE(node, nullptr) << metrics.dump();
  for (const char* key : {"countChartsFromSplitting", "countChartsFromReunwrap", "unwrappingMethod",
                          "packingEfficiency", "t_packing"}) {
    EXPECT_TRUE(node->contains(key)) << key;
  }
  EXPECT_GE((*node)["countCharts"].get<int>(), 2); // a closed sphere is cut
  // No method is set on the command line, so this pins the default.
  EXPECT_EQ((*node)["unwrappingMethod"], "isometric");
  EXPECT_GT((*node)["packingEfficiency"].get<double>(), 0.2);
}

// The scanned bunny (npm bunny) unwrapped by the conformal method into the
// hierarchical packer and by the defaults (isometric, fast64), written as GLB:
// the validator finds no error, and the file read back covers what the
// metrics report, inside the unit square and without overlaps.
TEST(UnwrapCommandEndToEnd, ScannedBunnyGivesValidGlbsMatchingTheirMetrics) {
  // The variable, when set, replaces the modules folder chosen at build time.
  const char* override = std::getenv("TSN_ATLAS_PEER_MODULES");
  const std::string modules = override ? override : TSN_NODE_MODULES_DIR;
  tsn::DoubleVector positions;
  tsn::UIntVector indices;
  if (!tsn::test::loadBunny(modules + "/bunny/index.js", positions, indices)) GTEST_SKIP() << "npm bunny is not installed";
  const std::string folder = makeScratchFolder("unwrap_bunny");
  writeText(folder + "/bunny.obj", tsnx::testing::triangleObj(positions, indices));
  struct Case {
    const char* name;
    std::vector<std::string> settings;
    const char* method;
  };
  const Case cases[] = {
      {"conformal into hierarchy", {"-s", "unwrapping:method", "conformal", "-s", "packing:method", "hierarchy"},
       "conformal"},
      {"defaults", {}, "isometric"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's settings come first and the common arguments after them, so they stand ahead of
    // the -u command they are meant for.
    std::vector<std::string> args = c.settings;
    for (const char* a : {"-i", "bunny.obj", "-u", "--write_metrics", "out/m.json", "-e", "out/bunny.glb"})
      args.push_back(a);
    const auto run = runTsnx(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    tsnx::testing::expectValid(folder + "/out/bunny.glb");
    const nlohmann::json metrics = nlohmann::json::parse(readText(folder + "/out/m.json"));
    const nlohmann::json* node = findNode(metrics, "packingEfficiency");
    ASSERT_NE(node, nullptr) << metrics.dump();
    EXPECT_EQ((*node)["unwrappingMethod"], c.method);
    const double reported = (*node)["packingEfficiency"].get<double>();

    const tsnx::Asset asset = tsnx::testing::readGlb(folder + "/out/bunny.glb");
    ASSERT_EQ(asset.meshes.size(), 1u);
    const tsnx::Mesh& mesh = *asset.meshes[0];
    // A lost or added triangle would change the covered area and hide behind a plausible
    // efficiency, so the count is compared with the input's first.
    ASSERT_EQ(mesh.triangleCount(), indices.size() / 3);
    const tsn::DoubleVector* uvs = mesh.getUVSet(0);
    const tsn::UIntVector* uvIndices = mesh.getUVIndices(0);
    ASSERT_TRUE(uvs != nullptr && uvIndices != nullptr);
    UVLayout layout;
    for (std::size_t i = 0; i < uvs->size(); ++i) layout.uvs.push_back((*uvs)[i]);
    for (std::size_t t = 0; t + 2 < uvIndices->size(); t += 3)
      layout.triangles.push_back({int((*uvIndices)[t]), int((*uvIndices)[t + 1]), int((*uvIndices)[t + 2])});
    for (double v : layout.uvs) {
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0);
    }
    EXPECT_EQ(overlappingPairs(layout), 0);
    // The file holds single-precision UVs.
    const double covered = mesh.uvArea(0);
    // With every UV in the unit square and no overlaps, the summed triangle area is the covered
    // share of the atlas. The tolerance is relative: a reported 0.6 may differ by 0.000006.
    EXPECT_NEAR(covered, reported, 1e-5 * reported);
    std::printf("bunny %s: coverage %.4f, %d charts\n", c.name, covered, (*node)["countCharts"].get<int>());
    EXPECT_GT(covered, 0.3);
  }
}

// Ten runs, five methods by two packers, on a sphere of 80 triangles.
TEST(UnwrapCommandEndToEnd, EveryMethodAndPackerGivesAnOverlapFreeLayout) {
  const std::string folder = makeScratchFolder("unwrap_methods");
  writeText(folder + "/sphere.obj", sphereObj(6, 8));
  for (const char* method : {"isometric", "forwardBijective", "fixedBoundary", "fastConformal", "conformal"}) {
    for (const char* packer : {"fast64", "hierarchy"}) {
      SCOPED_TRACE(std::string(method) + " " + packer);
      const auto run = runTsnx(folder, {"-s", "unwrapping:method", method, "-s", "packing:method", packer, "-i",
                                        "sphere.obj", "-u", "-e", "out/s.obj"});
      // Must stay ahead of the layout check: out/s.obj from the previous pair is still in the
      // folder, and a failed run would otherwise be judged by it.
      ASSERT_EQ(run.exitCode, 0) << run.err;
      expectPackedLayout(folder + "/out/s.obj");
    }
  }
}

TEST(UnwrapCommandEndToEnd, SettingMessages) {
  const std::string folder = makeScratchFolder("unwrap_settings");
  writeText(folder + "/sphere.obj", sphereObj(5, 6));
  // One chart: the packer's cost grows steeply with the padding, so the
  // largest padding that is accepted without a warning packs a single square.
  writeText(folder + "/square.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
  struct Case {
    const char* input;
    std::vector<std::string> settings;
    std::vector<std::string> errParts;
    double margin; // every packed UV keeps this distance from the square's sides
  };
  const std::vector<Case> cases = {
      {"sphere.obj",
       {"-s", "packing:method", "hierarchy", "-s", "packing:chartPadding", "1.5"},
       {"Setting packing:chartPadding must be between 0 and 1 (currently 1.5). Defaulting to packing:chartPadding = 1.",
        "High values for packing:chartPadding(currently 1), might be slow."},
       0.0},
      {"square.obj", {"-s", "packing:method", "hierarchy", "-s", "packing:chartPadding", "0.3"}, {}, 0.3},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.settings;
    for (const char* a : {"-i", c.input, "-u", "-e", "out/s.obj"}) args.push_back(a);
    const auto run = runTsnx(folder, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string all = run.out + run.err;
    for (const std::string& part : c.errParts) EXPECT_TRUE(contains(all, part)) << part << "\n" << all;
    // A row without expected messages demands silence: the setting's name may not appear on either
    // stream.
    if (c.errParts.empty()) {
      EXPECT_FALSE(contains(all, "packing:chartPadding")) << all;
    }
    expectPackedLayout(folder + "/out/s.obj");
    for (double v : readLayout(folder + "/out/s.obj").uvs) {
      // A margin of 0.3 confines the square's UVs to 0.29999 to 0.70001; the slack of 0.00001
      // absorbs rounding in the written numbers.
      EXPECT_GE(v, c.margin - 1e-5) << c.input;
      EXPECT_LE(v, 1.0 - c.margin + 1e-5) << c.input;
    }
  }
}

TEST(UnwrapCommandEndToEnd, EmptyStackAndTriangulate) {
  const std::string folder = makeScratchFolder("unwrap_empty");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string part;
    std::string progress = ""; // a line on the info stream as well
  };
  writeText(folder + "/tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // Coordinates this large overflow every parameterisation: no chart can be flattened.
  writeText(folder + "/huge.obj", "v 0 0 0\nv 1e308 0 0\nv 0 1e308 0\nv 1e308 1e308 0\nf 1 2 3\nf 2 4 3\n");
  writeText(folder + "/quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  const std::vector<Case> cases = {
      {{"-u"}, 1, "Unable to create UV atlas: no asset given."},
      {{"--triangulate"}, 1, "Unable to triangulate: no mesh available."},
      {{"-i", "tri.obj", "--triangulate"}, 0,
       "Triangulate was called on an already triangulated mesh. This had no effect."},
      // The command says it is done also when unwrapping failed.
      {{"-i", "huge.obj", "-u", "-e", "out/h.obj"}, 1, "Unable to unwrap asset.", "Done.\n"},
  };
  for (const Case& c : cases) {
    const auto run = runTsnx(folder, c.args);
    // Non-fatal, so one failing row does not keep the others from running.
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(contains(run.out + run.err, c.part)) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, c.progress)) << run.out;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/out/h.obj")) << "the run stops at the failed command";
  // The counterpart of the tri.obj row: a quad gives the command work to do, so it must announce
  // it and must not claim the mesh was already triangulated.
  const auto quads = runTsnx(folder, {"-i", "quad.obj", "--triangulate", "-e", "out/q.obj"});
  EXPECT_EQ(quads.exitCode, 0) << quads.err;
  EXPECT_FALSE(contains(quads.out + quads.err, "already triangulated")) << quads.out << quads.err;
  EXPECT_TRUE(contains(quads.out, "Triangulating mesh.\n"));
}

} // namespace
