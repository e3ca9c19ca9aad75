// Normals recomputed by tsnx on a quad scan, compared corner by corner with
// the split normals Blender gives the same surface (the golden normals of the
// mesh model's tests): an OBJ of the scan's triangles, without normals, goes
// through tsnx to a GLB, whose normals are read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"

namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

// The crease fixture of the golden normals (model/mesh/tests/fixtures): a
// roof crease along x = 0.5, a cliff at y = 0.3 and small bumps.
double height(double x, double y) {
  double z = 0.3 * std::fabs(x - 0.5) + 0.01 * std::sin(7.0 * x) * std::cos(5.0 * y);
  if (y > 0.3) z += 0.2;
  return z;
}

constexpr int kTiles = 11;          // 11 x 1,800 = 19,800 triangles
constexpr double kTileStride = 2.0; // tiles side by side, not touching

// The scan: kTiles copies of the fixture, each a grid of quads written as
// the fixture's two triangles a b d and a d c (the OBJ reader would choose a
// diagonal of its own for a quad face).
std::string quadScan(int quads) {
  std::ostringstream obj;
  obj.precision(17);
  const int perTile = (quads + 1) * (quads + 1);
  for (int t = 0; t < kTiles; ++t)
    for (int j = 0; j <= quads; ++j)
      for (int i = 0; i <= quads; ++i) {
        const double x = double(i) / quads, y = double(j) / quads;
        obj << "v " << x + t * kTileStride << " " << y << " " << height(x, y) << "\n";
      }
  for (int t = 0; t < kTiles; ++t)
    for (int j = 0; j < quads; ++j)
      for (int i = 0; i < quads; ++i) {
        const int a = t * perTile + j * (quads + 1) + i + 1, b = a + 1, c = a + quads + 1, d = c + 1;
        obj << "f " << a << " " << b << " " << d << "\nf " << a << " " << d << " " << c << "\n";
      }
  return obj.str();
}

struct Glb {
  nlohmann::json document;
  std::string bin;
};

Glb readGlb(const std::string& path) {
  const std::string glb = readText(path);
  Glb out;
  std::uint32_t jsonLength = 0, binLength = 0;
  if (glb.size() < 28) return out;
  std::memcpy(&jsonLength, glb.data() + 12, 4);
  out.document = nlohmann::json::parse(glb.substr(20, jsonLength));
  std::memcpy(&binLength, glb.data() + 20 + jsonLength, 4);
  out.bin = glb.substr(28 + jsonLength, binLength);
  return out;
}

// The values of an accessor as doubles (float or unsigned integer data).
std::vector<double> accessorValues(const Glb& glb, std::size_t index) {
  const auto& accessor = glb.document["accessors"][index];
  const auto& view = glb.document["bufferViews"][accessor["bufferView"].get<std::size_t>()];
  const std::size_t count = accessor["count"].get<std::size_t>();
  const std::string type = accessor["type"];
  const std::size_t components = type == "SCALAR" ? 1 : (type == "VEC2" ? 2 : (type == "VEC3" ? 3 : 4));
  const int componentType = accessor["componentType"];
  const std::size_t size = componentType == 5126 || componentType == 5125 ? 4 : (componentType == 5123 ? 2 : 1);
  const std::size_t stride = view.value("byteStride", components * size);
  const std::size_t start = view.value("byteOffset", std::size_t(0)) + accessor.value("byteOffset", std::size_t(0));
  std::vector<double> values;
  for (std::size_t e = 0; e < count; ++e)
    for (std::size_t c = 0; c < components; ++c) {
      const char* at = glb.bin.data() + start + e * stride + c * size;
      if (componentType == 5126) {
        float f;
        std::memcpy(&f, at, 4);
        values.push_back(f);
      } else if (size == 4) {
        std::uint32_t u;
        std::memcpy(&u, at, 4);
        values.push_back(u);
      } else if (size == 2) {
        std::uint16_t u;
        std::memcpy(&u, at, 2);
        values.push_back(u);
      } else {
        values.push_back(std::uint8_t(*at));
      }
    }
  return values;
}

TEST(NormalsEndToEndTest, QuadScanNormalsMatchTheGoldenNormals) {
  std::ifstream in(std::string(TSN_FORMAT_FIXTURES) + "/../model/mesh/tests/fixtures/normals_golden.json");
  ASSERT_TRUE(in) << "missing golden normals";
  const nlohmann::json golden = nlohmann::json::parse(in);
  const int quads = golden["quads"];
  const std::vector<double> expected = golden["cornerNormals"].get<std::vector<double>>();
  ASSERT_EQ(expected.size(), std::size_t(quads) * quads * 2 * 3 * 3);

  const std::string folder = makeScratchFolder("normals_quad_scan");
  writeText(folder + "/scan.obj", quadScan(quads));
  const std::string angle = std::to_string(golden["hardAngleDeg"].get<double>());
  const auto result = runTsnx(folder, {"-s", "import:recomputeNormals", "true", "-s", "general:normalsHardAngleDeg", angle,
                                       "-s", "general:normalsComputationMethod", "angle", "-i", "scan.obj", "-e", "scan.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

  // The golden corners by triangle: the fixture's triangle of each set of
  // three grid vertices, and the normal of each of its corners.
  std::map<std::array<int, 3>, std::array<int, 3>> goldenTriangles; // sorted vertices -> corner base per vertex
  for (int j = 0; j < quads; ++j)
    for (int i = 0; i < quads; ++i) {
      const int a = j * (quads + 1) + i, b = a + 1, c = a + quads + 1, d = c + 1;
      const int first = 2 * (j * quads + i);
      for (const auto& [tri, corners] : {std::pair{first, std::array<int, 3>{a, b, d}}, {first + 1, std::array<int, 3>{a, d, c}}}) {
        std::array<int, 3> key = corners;
        std::sort(key.begin(), key.end());
        std::array<int, 3> base{};
        for (int k = 0; k < 3; ++k) base[std::size_t(std::find(key.begin(), key.end(), corners[std::size_t(k)]) - key.begin())] = 3 * tri + k;
        goldenTriangles[key] = base;
      }
    }

  const Glb glb = readGlb(folder + "/scan.glb");
  std::size_t triangles = 0;
  double worst = 0;
  std::size_t unmatched = 0;
  for (const auto& mesh : glb.document["meshes"])
    for (const auto& primitive : mesh["primitives"]) {
      const std::vector<double> positions = accessorValues(glb, primitive["attributes"]["POSITION"]);
      ASSERT_TRUE(primitive["attributes"].contains("NORMAL"));
      const std::vector<double> normals = accessorValues(glb, primitive["attributes"]["NORMAL"]);
      const std::vector<double> indices = accessorValues(glb, primitive["indices"]);
      for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        ++triangles;
        std::array<int, 3> key{};
        std::array<std::size_t, 3> vertex{};
        for (int k = 0; k < 3; ++k) {
          const std::size_t v = std::size_t(indices[t + std::size_t(k)]);
          vertex[std::size_t(k)] = v;
          const double x = positions[3 * v], y = positions[3 * v + 1];
          const double local = x - kTileStride * std::floor(x / kTileStride + 1e-6);
          key[std::size_t(k)] = int(std::lround(y * quads)) * (quads + 1) + int(std::lround(local * quads));
        }
        std::array<int, 3> sorted = key;
        std::sort(sorted.begin(), sorted.end());
        const auto found = goldenTriangles.find(sorted);
        if (found == goldenTriangles.end()) {
          ++unmatched;
          continue;
        }
        for (int k = 0; k < 3; ++k) {
          const int corner = found->second[std::size_t(std::find(sorted.begin(), sorted.end(), key[std::size_t(k)]) - sorted.begin())];
          for (int a = 0; a < 3; ++a)
            worst = std::max(worst, std::fabs(normals[3 * vertex[std::size_t(k)] + std::size_t(a)] - expected[3 * std::size_t(corner) + std::size_t(a)]));
        }
      }
    }
  EXPECT_EQ(triangles, std::size_t(kTiles) * quads * quads * 2);
  EXPECT_EQ(unmatched, 0u) << "triangles that are not the fixture's";
  EXPECT_LT(worst, 1e-4);
}

} // namespace
