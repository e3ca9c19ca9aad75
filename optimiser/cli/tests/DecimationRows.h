#pragma once
// tsnx decimations of the generated models (DecimationModels.h) and what
// their outputs are checked for, at any size: the unit-test program runs
// them on small models, the accuracy program on the full-size ones. The
// checks weld the meshes' positions by exact value and work on sorted
// arrays, so that a model of millions of triangles is checked in seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ChildProcess.h"
#include "DecimationModels.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "testsupport/ClosestPoint.h"
#include "testsupport/ScratchDirectory.h"

namespace tsnx::testing {

// Every triangle of every mesh (the nodes here are identities) with its
// material's name, over positions shared by exact value across meshes.
struct Soup {
  std::vector<double> positions;       // welded: one entry per distinct position
  std::vector<std::uint32_t> indices;  // into the welded positions
  std::vector<std::string> materials;  // per triangle
  std::vector<std::size_t> meshOf;     // per triangle
};

inline Soup soupOf(const tsnx::Asset& asset) {
  Soup soup;
  // Every corner's position with its place in the index array, sorted by
  // position: equal positions come together and get one number.
  struct Corner {
    std::array<double, 3> p;
    std::size_t at;
  };
  std::vector<Corner> corners;
  for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
    const tsnx::Mesh* mesh = asset.meshes[m].get();
    const std::size_t triangles = mesh->indices.size() / 3;
    for (std::size_t c = 0; c < 3 * triangles; ++c) {
      const double* p = mesh->positions->data() + 3 * std::size_t(mesh->indices[c]);
      corners.push_back({{p[0], p[1], p[2]}, corners.size()});
    }
    for (std::size_t t = 0; t < triangles; ++t) {
      const std::int32_t material =
          mesh->faceMaterials.size() == triangles ? std::int32_t(mesh->faceMaterials[t]) : mesh->materialIndex;
      soup.materials.push_back(material >= 0 && std::size_t(material) < asset.materials.size()
                                   ? asset.materials[std::size_t(material)]->name
                                   : std::string());
      soup.meshOf.push_back(m);
    }
  }
  std::sort(corners.begin(), corners.end(),
            [](const Corner& a, const Corner& b) { return std::tie(a.p, a.at) < std::tie(b.p, b.at); });
  soup.indices.resize(corners.size());
  for (std::size_t k = 0; k < corners.size(); ++k) {
    if (k == 0 || corners[k].p != corners[k - 1].p)
      soup.positions.insert(soup.positions.end(), corners[k].p.begin(), corners[k].p.end());
    soup.indices[corners[k].at] = std::uint32_t(soup.positions.size() / 3 - 1);
  }
  return soup;
}

using Edge = std::pair<std::uint32_t, std::uint32_t>;

// One undirected edge with the triangles that hold it (the first two of
// them, and how many).
struct EdgeUse {
  Edge edge;
  std::size_t first = 0, second = 0;
  std::size_t count = 0;
};

inline std::vector<EdgeUse> edgesOf(const Soup& soup) {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::size_t>> halves;
  halves.reserve(soup.indices.size());
  for (std::size_t t = 0; t < soup.indices.size() / 3; ++t) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = soup.indices[3 * t + k], b = soup.indices[3 * t + (k + 1) % 3];
      halves.emplace_back(std::min(a, b), std::max(a, b), t);
    }
  }
  std::sort(halves.begin(), halves.end());
  std::vector<EdgeUse> edges;
  for (const auto& [a, b, t] : halves) {
    if (edges.empty() || edges.back().edge != Edge{a, b}) {
      edges.push_back({{a, b}, t, t, 0});
    } else if (edges.back().count == 1) {
      edges.back().second = t;
    }
    ++edges.back().count;
  }
  return edges;
}

inline double edgeLength(const Soup& soup, const Edge& e) {
  double sum = 0;
  for (int k = 0; k < 3; ++k) {
    const double d = soup.positions[3 * e.first + k] - soup.positions[3 * e.second + k];
    sum += d * d;
  }
  return std::sqrt(sum);
}

// The length of the edges only one triangle holds, positions welded: a UV
// seam that opened shows here as well as a border that moved.
inline double openBorderLength(const Soup& soup) {
  double length = 0;
  for (const EdgeUse& use : edgesOf(soup)) {
    if (use.count == 1) length += edgeLength(soup, use.edge);
  }
  return length;
}

// `tsnx -i grid.glb -s decimation:preserveUVs true -d f:10%` on seamGrid(n):
// at most a tenth of the faces, the open border (the unit square's outline)
// within 0.5 % of its length, the seam column shut, UVs kept, validator
// clean.
inline void decimateSeamGrid(int n, const std::string& name) {
  const tsnx::test::ScratchDirectory folder(name);
  std::size_t inputTriangles = 0;
  double before = 0;
  {
    const tsnx::Asset grid = tsnx::test::seamGrid(n);
    inputTriangles = triangleCount(grid);
    before = openBorderLength(soupOf(grid));
    writeGlb(grid, folder.file("grid.glb"));
  }
  const auto result =
      runTsnx(folder.path(), {"-i", "grid.glb", "-s", "decimation:preserveUVs", "true", "-d", "f:10%", "-e", "out/grid.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  expectValid(folder.file("out/grid.glb"));
  const tsnx::Asset output = readGlb(folder.file("out/grid.glb"));
  EXPECT_GT(triangleCount(output), 0u);
  EXPECT_LE(triangleCount(output), inputTriangles / 10);
  const double after = openBorderLength(soupOf(output));
  // The unit square's outline, and only it: the seam column stays shut.
  EXPECT_NEAR(before, 4.0, 0.01);
  EXPECT_NEAR(after, before, 0.005 * before);
  ASSERT_FALSE(output.meshes.empty());
  EXPECT_FALSE(output.meshes[0]->uvSets.empty());
}

// `tsnx -i sphere.glb -s decimation:preserveUVs true -s
// decimation:preserveMaterialBorders true -d f:5%` on twoMaterialSphere:
// closed (no seam or border opened), every triangle with the material of the
// input triangle nearest its centroid, and the material border a closed
// polyline on the input meridians.
inline void decimateTwoMaterialSphere(int rows, int columns, const std::string& name) {
  const tsnx::test::ScratchDirectory folder(name);
  {
    const tsnx::Asset sphere = tsnx::test::twoMaterialSphere(rows, columns);
    writeGlb(sphere, folder.file("sphere.glb"));
  }
  const auto result = runTsnx(folder.path(), {"-i", "sphere.glb", "-s", "decimation:preserveUVs", "true", "-s",
                                              "decimation:preserveMaterialBorders", "true", "-d", "f:5%", "-e",
                                              "out/sphere.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  expectValid(folder.file("out/sphere.glb"));
  const Soup input = soupOf(readGlb(folder.file("sphere.glb")));
  const Soup output = soupOf(readGlb(folder.file("out/sphere.glb")));
  ASSERT_GT(output.indices.size(), 0u);
  EXPECT_LE(output.indices.size(), input.indices.size() / 20 + 3);
  // Closed: neither the UV seam nor the material border opened.
  EXPECT_EQ(openBorderLength(output), 0.0);
  // Every output triangle has the material of the input triangle nearest to
  // its centroid.
  const tsntest::ClosestPointLocator locator(input.positions, input.indices);
  std::size_t wrongMaterials = 0;
  for (std::size_t t = 0; t < output.indices.size() / 3; ++t) {
    double centroid[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) centroid[c] += output.positions[3 * output.indices[3 * t + k] + c] / 3.0;
    if (output.materials[t] != input.materials[locator.find(centroid).triangle]) {
      if (++wrongMaterials <= 10) ADD_FAILURE() << "triangle " << t << " carries " << output.materials[t];
    }
  }
  EXPECT_EQ(wrongMaterials, 0u);
  // The material border: edges whose two sides differ. It closes (every
  // vertex meets an even number of border edges) and its vertices stay on
  // the input meridians (z = 0): a collapse along the border places its
  // vertex on the collapsing edge, which lies in the meridians' plane.
  const double diagonal = 2.0 * std::sqrt(3.0);
  std::map<std::uint32_t, int> degree;
  std::size_t borderEdges = 0;
  double offMeridian = 0;
  for (const EdgeUse& use : edgesOf(output)) {
    if (use.count != 2 || output.materials[use.first] == output.materials[use.second]) continue;
    ++borderEdges;
    for (std::uint32_t v : {use.edge.first, use.edge.second}) {
      ++degree[v];
      offMeridian = std::max(offMeridian, std::fabs(output.positions[3 * v + 2]));
    }
  }
  std::printf("material border: %zu edges, largest distance from the meridians %.3g of the diagonal\n", borderEdges,
              offMeridian / diagonal);
  EXPECT_LE(offMeridian, 1e-9 * diagonal);
  EXPECT_GE(borderEdges, 4u);
  for (const auto& [vertex, count] : degree) EXPECT_EQ(count % 2, 0) << "vertex " << vertex;
}

} // namespace tsnx::testing
