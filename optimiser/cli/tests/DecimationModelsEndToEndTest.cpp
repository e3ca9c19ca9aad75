// tsnx decimations of glTF scenes as a user runs them: the committed helmet
// (skin, animation, two textures) and armchair (four meshes, three
// materials), and generated models written as GLB — a height field with a UV
// seam and an open border, a two-material sphere with a UV seam, and two
// parts sharing a border. Outputs are read back with the glTF reader and
// checked by the Khronos validator where it is installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "DecimationStop.h"
#include "DecimationModels.h"
#include "DecimationRows.h"
#include "GltfValidator.h"
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "testsupport/SurfaceDistance.h"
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

using tsnx::testing::soupOf;
using tsnx::testing::openBorderLength;
using tsnx::testing::Soup;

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
  EXPECT_TRUE(tsnx::testing::reachedOrStoppedToKeepTheSurface(result.out, triangleCount(output), 112)) << result.out;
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

// A decimation that drops the texture coordinates of textured meshes says
// so once, naming them and the setting that keeps them; one that keeps
// them, or a model without textures, says nothing of it.
TEST(DecimationModelsEndToEnd, DroppedTextureCoordinatesAreSaidOnce) {
  const std::string folder = makeScratchFolder("decimate_uv_loss");
  fs::copy_file(kFormats + "/gltf/tests/data/helmet.glb", folder + "/helmet.glb");
  fs::copy_file(kFormats + "/gltf/fuzz/corpus/armchair.glb", folder + "/armchair.glb");
  fs::copy_file(kFormats + "/stl/tests/data/bracket_bin.stl", folder + "/bracket.stl");
  std::vector<std::string> helmetMeshes;
  for (const auto& mesh : readGlb(folder + "/helmet.glb").meshes) helmetMeshes.push_back(mesh->name);
  ASSERT_FALSE(helmetMeshes.empty());
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> named; // empty: no warning
  };
  const Case cases[] = {
      {"textured, defaults", {"-i", "helmet.glb", "-d", "f:50%", "-e", "out/a.glb"}, helmetMeshes},
      {"textured, coordinates kept",
       {"-i", "helmet.glb", "-s", "decimation:preserveUVs", "true", "-d", "f:50%", "-e", "out/b.glb"}, {}},
      // Unnamed meshes by their place; of four, two use the textured material.
      {"some meshes textured", {"-i", "armchair.glb", "-d", "f:50%", "-e", "out/c.glb"}, {"mesh 0", "mesh 1"}},
      {"without textures", {"-i", "bracket.stl", "-d", "f:50%", "-e", "out/d.glb"}, {}},
  };
  const std::string warning = "WARNING: Decimation dropped the texture coordinates of the textured mesh";
  for (const Case& c : cases) {
    const auto result = runTsnx(folder, c.arguments);
    ASSERT_EQ(result.exitCode, 0) << c.what << "\n" << result.out << result.err;
    // Warnings go to standard error; none reaches standard output.
    EXPECT_EQ(result.out.find(warning), std::string::npos) << c.what << "\n" << result.out;
    const std::size_t at = result.err.find(warning);
    if (c.named.empty()) {
      EXPECT_EQ(at, std::string::npos) << c.what << "\n" << result.err;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << c.what << "\n" << result.err;
    EXPECT_EQ(result.err.find(warning, at + 1), std::string::npos) << c.what << ": said more than once";
    const std::string line = result.err.substr(at, result.err.find('\n', at) - at);
    std::string names;
    for (const std::string& name : c.named) names += (names.empty() ? "'" : ", '") + name + "'";
    EXPECT_TRUE(contains(line, " " + names + ", so their")) << c.what << ": " << line;
    EXPECT_TRUE(contains(line, "-s decimation:preserveUVs true")) << c.what << ": " << line;
  }
}

// The full-size models (2,000,000 and 1,000,000 triangles) run in the
// accuracy program of the optimised tree.
TEST(DecimationModelsEndToEnd, GridKeepsItsBorderAndClosesItsSeam) {
  tsnx::testing::decimateSeamGrid(120, "decimate_grid");
}

TEST(DecimationModelsEndToEnd, SphereKeepsItsMaterialMeridiansAndSeam) {
  tsnx::testing::decimateTwoMaterialSphere(60, 120, "decimate_sphere");
}

// A textured model split along its chart borders, decimated to a tenth of
// its faces with its texture coordinates kept: the surface keeps its area,
// no seam opens, and the distance from the input stays within 1.15 times the
// run's over positions alone (seam vertices stay on their seams' segments;
// seen only from their own chart, the rims were cut along their chords,
// 1.58 times as far off; a torn surface lies five times farther off).
TEST(DecimationModelsEndToEnd, TexturedCylinderKeepsItsSurfaceWithUVsKept) {
  const std::string folder = makeScratchFolder("decimate_textured_cylinder");
  const tsnx::Asset cylinder = tsnx::test::texturedCylinder(64, 20, 8);
  writeGlb(cylinder, folder + "/cylinder.glb");
  const Soup input = soupOf(readGlb(folder + "/cylinder.glb"));
  ASSERT_EQ(openBorderLength(input), 0.0);
  auto area = [](const Soup& soup) {
    double sum = 0;
    for (std::size_t t = 0; t < soup.indices.size() / 3; ++t) {
      const double* a = &soup.positions[3 * soup.indices[3 * t]];
      const double* b = &soup.positions[3 * soup.indices[3 * t + 1]];
      const double* c = &soup.positions[3 * soup.indices[3 * t + 2]];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      sum += 0.5 * std::hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]);
    }
    return sum;
  };
  double hausdorff[2] = {0, 0};
  for (const bool uvs : {false, true}) {
    SCOPED_TRACE(uvs ? "texture coordinates kept" : "positions only");
    const std::string out = uvs ? "out/uvs.glb" : "out/positions.glb";
    const auto result = runTsnx(folder, {"-i", "cylinder.glb", "-s", "decimation:preserveUVs", uvs ? "true" : "false",
                                         "-d", "f:10%", "-e", out});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_FALSE(contains(result.out + result.err, "Could not reach")) << result.out << result.err;
    const tsnx::Asset output = readGlb(folder + "/" + out);
    EXPECT_LE(triangleCount(output), input.indices.size() / 3 / 10);
    if (uvs) {
      ASSERT_FALSE(output.meshes.empty());
      EXPECT_FALSE(output.meshes[0]->uvSets.empty());
    }
    const Soup soup = soupOf(output);
    EXPECT_EQ(openBorderLength(soup), 0.0);
    EXPECT_GE(area(soup), 0.95 * area(input));
    hausdorff[uvs] = tsntest::measureSurfaceDistance(input.positions, input.indices, soup.positions, soup.indices, 20000)
                         .hausdorff;
  }
  EXPECT_LE(hausdorff[1], 1.15 * hausdorff[0]) << "with UVs " << hausdorff[1] << ", positions only " << hausdorff[0];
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
