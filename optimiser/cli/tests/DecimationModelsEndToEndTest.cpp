// tsnx decimations of glTF scenes as a user runs them: the committed helmet
// (skin, animation, two textures) and armchair (four meshes, three
// materials), and generated models written as GLB — a height field with a UV
// seam and an open border, a two-material sphere with a UV seam, and two
// parts sharing a border. Outputs are read back with the glTF reader and
// checked by the Khronos validator where it is installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DecimationModels.h"
#include "GltfValidator.h"
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "testsupport/ClosestPoint.h"
#include "testsupport/TextContains.h"
#include "FormatFixtures.h"
#include "GlbFiles.h"

namespace {

namespace fs = std::filesystem;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::runTsnx;

using tsnx::testing::kFormats;

using tsnx::test::contains;

using tsnx::testing::expectValid;
using tsnx::testing::readGlb;
using tsnx::testing::triangleCount;
using tsnx::testing::writeGlb;

// Every triangle of every mesh (the nodes here are identities) with its
// material's name, over positions shared by exact value across meshes.
struct Soup {
  std::vector<double> positions;       // welded: one entry per distinct position
  std::vector<std::uint32_t> indices;  // into the welded positions
  std::vector<std::string> materials;  // per triangle
  std::vector<std::size_t> meshOf;     // per triangle
};

Soup soupOf(const tsnx::Asset& asset) {
  Soup soup;
  std::map<std::array<double, 3>, std::uint32_t> numbers;
  for (std::size_t m = 0; m < asset.meshes.size(); ++m) {
    const tsnx::Mesh& mesh = *asset.meshes[m];
    const std::size_t triangles = mesh.indices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
      for (int k = 0; k < 3; ++k) {
        const double* p = mesh.positions->data() + 3 * std::size_t(mesh.indices[3 * t + k]);
        const auto [at, added] = numbers.try_emplace({p[0], p[1], p[2]}, std::uint32_t(numbers.size()));
        if (added) soup.positions.insert(soup.positions.end(), p, p + 3);
        soup.indices.push_back(at->second);
      }
      const std::int32_t material =
          mesh.faceMaterials.size() == triangles ? std::int32_t(mesh.faceMaterials[t]) : mesh.materialIndex;
      soup.materials.push_back(material >= 0 && std::size_t(material) < asset.materials.size()
                                   ? asset.materials[std::size_t(material)]->name
                                   : std::string());
      soup.meshOf.push_back(m);
    }
  }
  return soup;
}

using Edge = std::pair<std::uint32_t, std::uint32_t>;

// Each undirected edge with the triangles that hold it.
std::map<Edge, std::vector<std::size_t>> edgesOf(const Soup& soup) {
  std::map<Edge, std::vector<std::size_t>> edges;
  for (std::size_t t = 0; t < soup.indices.size() / 3; ++t) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = soup.indices[3 * t + k], b = soup.indices[3 * t + (k + 1) % 3];
      edges[{std::min(a, b), std::max(a, b)}].push_back(t);
    }
  }
  return edges;
}

double edgeLength(const Soup& soup, const Edge& e) {
  double sum = 0;
  for (int k = 0; k < 3; ++k) {
    const double d = soup.positions[3 * e.first + k] - soup.positions[3 * e.second + k];
    sum += d * d;
  }
  return std::sqrt(sum);
}

// The length of the edges only one triangle holds, positions welded: a UV
// seam that opened shows here as well as a border that moved.
double openBorderLength(const Soup& soup) {
  double length = 0;
  for (const auto& [edge, triangles] : edgesOf(soup)) {
    if (triangles.size() == 1) length += edgeLength(soup, edge);
  }
  return length;
}

std::size_t vertexCount(const tsnx::Asset& asset) {
  std::size_t count = 0;
  for (const auto& mesh : asset.meshes) count += mesh->vertexCount();
  return count;
}

TEST(DecimationModelsEndToEnd, HelmetKeepsTexturesSkinAndAnimation) {
  const std::string folder = makeScratchFolder("decimate_helmet");
  fs::copy_file(kFormats + "/gltf/tests/data/helmet.glb", folder + "/helmet.glb");
  const auto result =
      runTsnx(folder, {"-i", "helmet.glb", "-s", "decimation:preserveUVs", "true", "-d", "f:50%", "-e", "out/helmet.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  expectValid(folder + "/out/helmet.glb");
  const tsnx::Asset input = readGlb(folder + "/helmet.glb");
  const tsnx::Asset output = readGlb(folder + "/out/helmet.glb");
  EXPECT_LE(triangleCount(output), 112u);
  EXPECT_GT(triangleCount(output), 0u);
  ASSERT_EQ(output.meshes.size(), input.meshes.size());
  EXPECT_EQ(output.skins.size(), input.skins.size());
  EXPECT_EQ(output.animations.size(), input.animations.size());
  ASSERT_FALSE(output.skins.empty());
  ASSERT_FALSE(output.animations.empty());
  auto textures = [](const tsnx::Asset& asset) {
    std::size_t count = 0;
    for (const auto& material : asset.materials) {
      for (tsnx::AttributeSlot slot : {tsnx::BaseColor, tsnx::TSNormal, tsnx::Metallic, tsnx::Roughness,
                                       tsnx::Emissive, tsnx::Occlusion}) {
        count += material->getTexture(slot) ? 1 : 0;
      }
    }
    return count;
  };
  EXPECT_EQ(textures(input), 2u);
  EXPECT_EQ(textures(output), textures(input));
  for (std::size_t m = 0; m < output.meshes.size(); ++m) {
    const tsnx::Mesh& in = *input.meshes[m];
    const tsnx::Mesh& out = *output.meshes[m];
    ASSERT_FALSE(out.uvSets.empty()) << "TEXCOORD_0 lost";
    ASSERT_EQ(out.jointIndices.size(), 4 * out.vertexCount());
    ASSERT_EQ(out.jointWeights.size(), 4 * out.vertexCount());
    // Each output vertex carries the joints and weights of the input vertex
    // nearest to it.
    for (std::size_t v = 0; v < out.vertexCount(); ++v) {
      const double* p = out.positions->data() + 3 * v;
      std::size_t nearest = 0;
      double best = INFINITY;
      for (std::size_t u = 0; u < in.vertexCount(); ++u) {
        const double* q = in.positions->data() + 3 * u;
        const double d = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
        if (d < best) best = d, nearest = u;
      }
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(out.jointIndices[4 * v + k], in.jointIndices[4 * nearest + k]) << "vertex " << v;
        EXPECT_NEAR(out.jointWeights[4 * v + k], in.jointWeights[4 * nearest + k], 1e-6) << "vertex " << v;
      }
    }
  }
}

TEST(DecimationModelsEndToEnd, ArmchairKeepsItsMeshesAndMaterials) {
  const std::string folder = makeScratchFolder("decimate_armchair");
  fs::copy_file(kFormats + "/gltf/fuzz/corpus/armchair.glb", folder + "/armchair.glb");
  const auto result = runTsnx(folder, {"-i", "armchair.glb", "-s", "decimation:preserveMaterialBorders", "true", "-d",
                                       "v:50%", "-e", "out/chair.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  expectValid(folder + "/out/chair.glb");
  const tsnx::Asset input = readGlb(folder + "/armchair.glb");
  const tsnx::Asset output = readGlb(folder + "/out/chair.glb");
  EXPECT_EQ(input.meshes.size(), 4u);
  EXPECT_EQ(output.meshes.size(), input.meshes.size());
  std::set<std::string> inputMaterials, outputMaterials;
  for (const std::string& name : soupOf(input).materials) inputMaterials.insert(name);
  for (const std::string& name : soupOf(output).materials) outputMaterials.insert(name);
  EXPECT_EQ(inputMaterials.size(), 3u);
  EXPECT_EQ(outputMaterials, inputMaterials);
  // The decimator counts the input's vertices as stored (96) and welds
  // coincident positions before collapsing; the output's distinct positions
  // are at most half that count.
  EXPECT_LE(2 * soupOf(output).positions.size() / 3, vertexCount(input));
}

TEST(DecimationModelsEndToEnd, GridKeepsItsBorderAndClosesItsSeam) {
  const std::string folder = makeScratchFolder("decimate_grid");
  const tsnx::Asset grid = tsnx::test::seamGrid(120);
  writeGlb(grid, folder + "/grid.glb");
  const auto result = runTsnx(folder, {"-i", "grid.glb", "-s", "decimation:preserveUVs", "true", "-d", "f:10%", "-e",
                                       "out/grid.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  expectValid(folder + "/out/grid.glb");
  const tsnx::Asset output = readGlb(folder + "/out/grid.glb");
  EXPECT_GT(triangleCount(output), 0u);
  EXPECT_LE(triangleCount(output), triangleCount(grid) / 10);
  const double before = openBorderLength(soupOf(grid));
  const double after = openBorderLength(soupOf(output));
  // The unit square's outline, and only it: the seam column stays shut.
  EXPECT_NEAR(before, 4.0, 0.01);
  EXPECT_NEAR(after, before, 0.005 * before);
  ASSERT_FALSE(output.meshes.empty());
  EXPECT_FALSE(output.meshes[0]->uvSets.empty());
}

TEST(DecimationModelsEndToEnd, SphereKeepsItsMaterialMeridiansAndSeam) {
  const std::string folder = makeScratchFolder("decimate_sphere");
  const tsnx::Asset sphere = tsnx::test::twoMaterialSphere(60, 120);
  writeGlb(sphere, folder + "/sphere.glb");
  const auto result = runTsnx(folder, {"-i", "sphere.glb", "-s", "decimation:preserveUVs", "true", "-s",
                                       "decimation:preserveMaterialBorders", "true", "-d", "f:5%", "-e",
                                       "out/sphere.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  expectValid(folder + "/out/sphere.glb");
  const Soup input = soupOf(readGlb(folder + "/sphere.glb"));
  const Soup output = soupOf(readGlb(folder + "/out/sphere.glb"));
  ASSERT_GT(output.indices.size(), 0u);
  EXPECT_LE(output.indices.size(), input.indices.size() / 20 + 3);
  // Closed: neither the UV seam nor the material border opened.
  EXPECT_EQ(openBorderLength(output), 0.0);
  // Every output triangle has the material of the input triangle nearest to
  // its centroid.
  const tsntest::ClosestPointLocator locator(input.positions, input.indices);
  for (std::size_t t = 0; t < output.indices.size() / 3; ++t) {
    double centroid[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c) centroid[c] += output.positions[3 * output.indices[3 * t + k] + c] / 3.0;
    EXPECT_EQ(output.materials[t], input.materials[locator.find(centroid).triangle]) << "triangle " << t;
  }
  // The material border: edges whose two sides differ. It closes (every
  // vertex meets an even number of border edges) and its vertices stay on
  // the input meridians (z = 0): a collapse along the border places its
  // vertex on the collapsing edge, which lies in the meridians' plane.
  const double diagonal = 2.0 * std::sqrt(3.0);
  std::map<std::uint32_t, int> degree;
  std::size_t borderEdges = 0;
  double offMeridian = 0;
  for (const auto& [edge, triangles] : edgesOf(output)) {
    if (triangles.size() != 2 || output.materials[triangles[0]] == output.materials[triangles[1]]) continue;
    ++borderEdges;
    for (std::uint32_t v : {edge.first, edge.second}) {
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

TEST(DecimationModelsEndToEnd, PartsShareTheirBorderInMergedModeAndStayApartInPartsMode) {
  const std::string folder = makeScratchFolder("decimate_parts");
  const tsnx::Asset parts = tsnx::test::sharedBorderParts(30);
  writeGlb(parts, folder + "/parts.glb");
  // Merged mode, the default: the shared border's vertices coincide in both
  // meshes, and each mesh keeps only its own side.
  auto result = runTsnx(folder, {"-i", "parts.glb", "-d", "f:25%", "-e", "out/parts.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const tsnx::Asset merged = readGlb(folder + "/out/parts.glb");
  ASSERT_EQ(merged.meshes.size(), 2u);
  std::array<std::set<std::array<double, 3>>, 2> border;
  for (std::size_t m = 0; m < 2; ++m) {
    const tsnx::Mesh& mesh = *merged.meshes[m];
    ASSERT_GT(mesh.indices.size(), 0u);
    for (std::size_t t = 0; t < mesh.indices.size() / 3; ++t) {
      double x = 0;
      for (int k = 0; k < 3; ++k) x += (*mesh.positions)[3 * mesh.indices[3 * t + k]] / 3.0;
      EXPECT_TRUE(m == 0 ? x < 1.0 : x > 1.0) << "mesh " << m << " triangle " << t;
    }
    for (std::size_t v = 0; v < mesh.vertexCount(); ++v) {
      const double* p = mesh.positions->data() + 3 * v;
      // The border's vertices may move along it, a small fraction of the
      // grid spacing; they must stay shared by both meshes.
      if (std::fabs(p[0] - 1.0) < 0.1 / 30) border[m].insert({p[0], p[1], p[2]});
    }
  }
  EXPECT_FALSE(border[0].empty());
  EXPECT_EQ(border[0], border[1]);
  // Parts mode: each mesh is decimated on its own; its indices start at 0
  // and stay within its own positions.
  result = runTsnx(folder, {"-i", "parts.glb", "-s", "decimation:preserveCommonMeshBorders", "false", "-d", "f:25%",
                            "-e", "out/parts2.glb"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  const tsnx::Asset apart = readGlb(folder + "/out/parts2.glb");
  ASSERT_EQ(apart.meshes.size(), 2u);
  for (const auto& mesh : apart.meshes) {
    ASSERT_GT(mesh->indices.size(), 0u);
    EXPECT_EQ(*std::min_element(mesh->indices.begin(), mesh->indices.end()), 0u);
    EXPECT_LT(*std::max_element(mesh->indices.begin(), mesh->indices.end()), mesh->vertexCount());
  }
}

TEST(DecimationModelsEndToEnd, MethodSettingChoosesTheCost) {
  const std::string folder = makeScratchFolder("decimate_method");
  fs::copy_file(kFormats + "/ply/tests/data/bust_scan.ply", folder + "/bust_scan.ply");
  auto result = runTsnx(folder, {"-s", "logging:infoLevel", "4", "-s", "decimation:method", "edgeLength", "-i",
                                 "bust_scan.ply", "-d", "f:50%", "-e", "out/e.ply"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_FALSE(contains(result.out, "Computing initial quadrics.")) << result.out;
  result = runTsnx(folder, {"-s", "logging:infoLevel", "4", "-s", "decimation:method", "quadric", "-i",
                            "bust_scan.ply", "-d", "f:50%", "-e", "out/q.ply"});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(contains(result.out, "Computing initial quadrics.")) << result.out;
}

} // namespace
