// tsnx compactions of generated GLB models as a user runs them: small
// features removed before decimation, flat textures turned into values,
// mixed material models unified, normal maps re-baked on kept UVs (and not
// where the UVs overlap), and tiled UVs kept with a fresh atlas set beside
// them. Outputs are read back with the glTF reader and its JSON, and checked
// by the Khronos validator where it is installed.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CompactionModels.h"
#include "GltfValidator.h"
#include "GlbFiles.h"
#include "SmallBakes.h"
#include "testsupport/TextContains.h"
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"

namespace {

using tsnx::testing::expectValid;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::test::contains;
using tsnx::test::occurrences;
using tsnx::testing::glbJson;
using tsnx::testing::readGlb;
using tsnx::testing::triangleCount;
using tsnx::testing::withSmallBakes;
using tsnx::testing::writeGlb;

// The normal map keeps its own size apart from the small bakes.
constexpr int kNormalMapSize = 64;

// Whether any vertex of the asset lies in the box grown by `margin`.
bool anyVertexIn(const tsnx::Asset& asset, const tsnx::test::Box& box, double margin) {
  for (const auto& mesh : asset.meshes) {
    for (std::size_t v = 0; v < mesh->vertexCount(); ++v) {
      const double* p = mesh->positions->data() + 3 * v;
      const double low[3] = {box.x, box.y, box.z};
      bool inside = true;
      for (int k = 0; k < 3; ++k) inside = inside && p[k] >= low[k] - margin && p[k] <= low[k] + box.side + margin;
      if (inside) return true;
    }
  }
  return false;
}

TEST(CompactionModelsEndToEnd, SmallLumpsGoBeforeDecimationAndTheBoxesStay) {
  const std::string folder = makeScratchFolder("compact_lumps");
  writeGlb(tsnx::test::lumps(), folder + "/lumps.glb");
  const tsnx::Asset input = readGlb(folder + "/lumps.glb");
  const auto run = runTsnx(folder, withSmallBakes({"-s", "compact:removeSmallFeatures", "1%", "-i", "lumps.glb", "-c",
                                                   "f:50%", "-e", "out/l.glb"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string found = "Found 56 features, 50 of which are considered small.\n";
  ASSERT_TRUE(contains(run.out, found)) << run.out;
  const std::size_t decimating = run.out.find("Decimating meshes.");
  ASSERT_NE(decimating, std::string::npos) << run.out;
  EXPECT_LT(run.out.find(found), decimating) << run.out;
  expectValid(folder + "/out/l.glb");
  const tsnx::Asset output = readGlb(folder + "/out/l.glb");
  EXPECT_LE(triangleCount(output), triangleCount(input) / 2);
  for (const auto& tetrahedron : tsnx::test::lumpTetrahedra()) {
    EXPECT_FALSE(anyVertexIn(output, tetrahedron, 0.005)) << tetrahedron.x << " " << tetrahedron.y;
  }
  for (const auto& box : tsnx::test::lumpBoxes()) {
    EXPECT_TRUE(anyVertexIn(output, box, 1e-6)) << box.z;
  }
}

TEST(CompactionModelsEndToEnd, FlatTextureBecomesItsColourValue) {
  const std::string folder = makeScratchFolder("compact_flat_tex");
  const std::array<double, 4> own = {0.5, 0.75, 1.0, 1.0};
  writeGlb(tsnx::test::flatTexture(own), folder + "/flat_tex.glb");
  ASSERT_TRUE(glbJson(folder + "/flat_tex.glb").contains("images"));
  const auto run = runTsnx(folder, withSmallBakes({"-s", "compact:baseColorFlatTexThreshold", "2", "-i", "flat_tex.glb",
                                                   "-c", "100%", "-e", "out/f.glb"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "Removing flat textures.\n")) << run.out;
  expectValid(folder + "/out/f.glb");
  const auto json = glbJson(folder + "/out/f.glb");
  ASSERT_EQ(json["materials"].size(), 1u) << json.dump();
  const auto& pbr = json["materials"][0]["pbrMetallicRoughness"];
  EXPECT_FALSE(pbr.contains("baseColorTexture")) << pbr.dump();
  // What images remain are the generated normal map's (baking:generateNormal
  // is on by default), none of them the grey base colour.
  const std::size_t textures = json.contains("textures") ? json["textures"].size() : 0;
  EXPECT_EQ(textures, json["materials"][0].contains("normalTexture") ? 1u : 0u) << json.dump();
  ASSERT_TRUE(pbr.contains("baseColorFactor")) << pbr.dump();
  const double grey = std::pow(128.0 / 255.0, 2.2);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(pbr["baseColorFactor"][c].get<double>(), grey * own[std::size_t(c)], 1e-6) << c;
  }
  EXPECT_NEAR(pbr["baseColorFactor"][3].get<double>(), 1.0, 1e-6);
}

TEST(CompactionModelsEndToEnd, MixedMaterialModelsBecomeMetalRough) {
  const std::string folder = makeScratchFolder("compact_mixed_models");
  writeGlb(tsnx::test::mixedModels(), folder + "/mixed_models.glb");
  const auto input = glbJson(folder + "/mixed_models.glb");
  ASSERT_TRUE(input.contains("extensionsUsed")) << input.dump();
  ASSERT_TRUE(contains(input["extensionsUsed"].dump(), "KHR_materials_pbrSpecularGlossiness")) << input.dump();
  const auto run = runTsnx(folder, withSmallBakes({"-i", "mixed_models.glb", "-c", "f:50%", "-e", "out/m.glb"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(occurrences(run.out + run.err, "Mixed material models detected, converting to Metal/Roughness"), 1u)
      << run.out << run.err;
  expectValid(folder + "/out/m.glb");
  const auto json = glbJson(folder + "/out/m.glb");
  EXPECT_FALSE(contains(json.dump(), "KHR_materials_pbrSpecularGlossiness")) << json.dump();
  ASSERT_FALSE(json["materials"].empty());
  for (const auto& material : json["materials"]) EXPECT_TRUE(material.contains("pbrMetallicRoughness")) << material.dump();
  const tsnx::Asset output = readGlb(folder + "/out/m.glb");
  EXPECT_EQ(output.materialModel, 0);
  for (const auto& material : output.materials) EXPECT_FALSE(material->isSpecularGlossiness());

  // A specular/glossiness asset alone keeps its model.
  const std::string specGloss = std::string(TSN_FORMAT_FIXTURES) + "/gltf/fuzz/corpus/specgloss_embedded.gltf";
  const auto alone = runTsnx(folder, withSmallBakes({"-i", specGloss, "-c", "f:50%", "-e", "out/s.glb"}));
  ASSERT_EQ(alone.exitCode, 0) << alone.out << alone.err;
  EXPECT_FALSE(contains(alone.out + alone.err, "Mixed material models detected")) << alone.out << alone.err;
  expectValid(folder + "/out/s.glb");
  const auto kept = glbJson(folder + "/out/s.glb");
  ASSERT_TRUE(kept.contains("extensionsUsed")) << kept.dump();
  EXPECT_TRUE(contains(kept["extensionsUsed"].dump(), "KHR_materials_pbrSpecularGlossiness")) << kept.dump();
  ASSERT_FALSE(kept["materials"].empty());
  for (const auto& material : kept["materials"]) {
    EXPECT_TRUE(material.contains("extensions") &&
                material["extensions"].contains("KHR_materials_pbrSpecularGlossiness"))
        << material.dump();
  }
}

// How many nodes of the given type lie below the compaction's metrics node.
std::size_t nodesBelow(const nlohmann::json& node, const std::string& type) {
  std::size_t count = 0;
  if (node.contains("children")) {
    for (const auto& child : node["children"]) count += (child.value("type", "") == type) + nodesBelow(child, type);
  }
  return count;
}
std::size_t compactionNodes(const nlohmann::json& metrics, const std::string& type) {
  std::size_t count = 0;
  for (const auto& node : metrics["results"]) {
    if (node.value("type", "") == "compact_fixedTarget") count += nodesBelow(node, type);
  }
  return count;
}

// The normal map side of each material in a written GLB (0 without one).
std::vector<std::uint32_t> normalMapSizes(const tsnx::Asset& asset) {
  std::vector<std::uint32_t> sizes;
  for (const auto& material : asset.materials) {
    const auto texture = material->getTexture(tsnx::TSNormal);
    sizes.push_back(texture ? texture->image->width() : 0u);
  }
  return sizes;
}

// Each output corner's UV against the UV the generated grid gives its
// position; the largest difference.
double largestUVChange(const tsnx::Asset& output, bool mirrored, bool unitSquare) {
  double largest = 0;
  for (const auto& mesh : output.meshes) {
    if (mesh->uvSets.empty()) return INFINITY;
    for (std::size_t i = 0; i < mesh->indices.size(); ++i) {
      const double* p = mesh->positions->data() + 3 * std::size_t(mesh->indices[i]);
      const double* uv = mesh->uvSets[0].data() + 2 * std::size_t(mesh->uvIndexSets[0][i]);
      const auto expected = tsnx::test::normalMappedUV(mirrored, unitSquare, p[0], p[1]);
      largest = std::max({largest, std::abs(uv[0] - expected[0]), std::abs(uv[1] - expected[1])});
    }
  }
  return largest;
}

TEST(CompactionModelsEndToEnd, NormalMapsAreRebakedOnKeptUVsUnlessTheyOverlap) {
  const std::string warning = "Could not re-bake all normal map textures due to UV overlaps";
  struct Case {
    const char* file;
    bool mirrored;
    bool force;
    bool unitSquare; // UVs over all of [0, 1]^2: its borders must hold exactly
    bool rebaked;
  };
  const Case cases[] = {
      {"normal_mapped.glb", false, false, false, true},
      {"mirrored_uv.glb", true, false, false, false},
      {"mirrored_uv.glb", true, true, false, true},
      // A UV that left the unit square by a rounding's worth would class the
      // mesh as tiled, and the re-bake (and its overlap warning) would be
      // skipped without a word.
      {"unit_uv.glb", false, false, true, true},
      {"mirrored_unit_uv.glb", true, false, true, false},
      {"mirrored_unit_uv.glb", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.force ? " forced" : ""));
    const std::string folder = makeScratchFolder("compact_normal_rebake");
    writeGlb(tsnx::test::normalMapped(c.mirrored, kNormalMapSize, c.unitSquare), folder + "/" + c.file);
    const tsnx::Asset input = readGlb(folder + "/" + c.file);
    std::vector<std::string> arguments = {"-s", "decimation:preserveUVs", "true"};
    if (c.force) arguments.insert(arguments.end(), {"-s", "baking:forceNormalRebaking", "true"});
    arguments.insert(arguments.end(), {"-i", c.file, "-c", "f:25%", "--write_metrics=n", "-e", "out/n.glb"});
    const auto run = runTsnx(folder, withSmallBakes(arguments));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(occurrences(run.out + run.err, warning), c.rebaked ? 0u : 1u) << run.out << run.err;
    expectValid(folder + "/out/n.glb");
    const tsnx::Asset output = readGlb(folder + "/out/n.glb");
    EXPECT_LE(triangleCount(output), triangleCount(input) / 4 + 1);
    // Kept UVs follow the surface: within a third of one grid step in UV.
    EXPECT_LT(largestUVChange(output, c.mirrored, c.unitSquare), 0.9 / 16 / 3);
    if (c.unitSquare) {
      // The square's sides (and the mirror line u = 1) hold exactly.
      for (const auto& mesh : output.meshes)
        for (double value : mesh->uvSets[0]) {
          EXPECT_GE(value, 0.0);
          EXPECT_LE(value, 1.0);
        }
    }
    const auto sizes = normalMapSizes(output);
    ASSERT_EQ(sizes.size(), 1u);
    // Re-baked at the map's own size, or the map left as it was.
    EXPECT_EQ(sizes[0], std::uint32_t(kNormalMapSize));
    const auto metrics = nlohmann::json::parse(readText(folder + "/metrics_n.json"));
    EXPECT_EQ(compactionNodes(metrics, "bake"), c.rebaked ? 1u : 0u) << metrics.dump();
  }
}

TEST(CompactionModelsEndToEnd, TiledUVsStayAndAFreshAtlasSetIsAdded) {
  const std::string folder = makeScratchFolder("compact_tiled");
  writeGlb(tsnx::test::tiled(), folder + "/tiled.glb");
  const tsnx::Asset input = readGlb(folder + "/tiled.glb");
  ASSERT_EQ(input.meshes.size(), 1u);
  ASSERT_EQ(input.meshes[0]->numUVSets(), 2u);
  const auto run = runTsnx(folder, withSmallBakes({"-s", "decimation:preserveTiledUVs", "true", "-s",
                                                   "compact:addUVsToTiledMeshes", "true", "-i", "tiled.glb", "-c",
                                                   "f:25%", "--write_metrics=t", "-e", "out/t.glb"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  expectValid(folder + "/out/t.glb");
  const tsnx::Asset output = readGlb(folder + "/out/t.glb");
  ASSERT_EQ(output.meshes.size(), 1u);
  const tsnx::Mesh& mesh = *output.meshes[0];
  EXPECT_LE(mesh.triangleCount(), input.meshes[0]->triangleCount() / 4 + 1);
  ASSERT_EQ(mesh.numUVSets(), 2u);
  // UV set 0 still tiles: each corner keeps 4 times its position.
  double tiledChange = 0, low = INFINITY, high = -INFINITY;
  for (std::size_t i = 0; i < mesh.indices.size(); ++i) {
    const double* p = mesh.positions->data() + 3 * std::size_t(mesh.indices[i]);
    const double* uv = mesh.uvSets[0].data() + 2 * std::size_t(mesh.uvIndexSets[0][i]);
    tiledChange = std::max({tiledChange, std::abs(uv[0] - 4.0 * p[0]), std::abs(uv[1] - 4.0 * p[1])});
    const double* atlas = mesh.uvSets[1].data() + 2 * std::size_t(mesh.uvIndexSets[1][i]);
    low = std::min({low, atlas[0], atlas[1]});
    high = std::max({high, atlas[0], atlas[1]});
  }
  EXPECT_LT(tiledChange, 4.0 / 16 / 3); // within a third of one grid step in UV
  EXPECT_GE(low, 0.0);
  EXPECT_LE(high, 1.0);
  // The emissive texture read the old UV set 1 and is gone; what stays reads
  // the tiled set 0 or the fresh atlas.
  std::vector<std::int32_t> used;
  mesh.collectMaterialIndices(used);
  ASSERT_FALSE(used.empty());
  for (std::int32_t index : used) {
    const tsnx::Material& material = *output.materials.at(std::size_t(index));
    EXPECT_FALSE(material.getTexture(tsnx::Emissive)) << material.name;
    const auto base = material.getTextureInstance(tsnx::BaseColor);
    ASSERT_TRUE(base) << material.name;
    EXPECT_EQ(base->texCoordSet(), 0);
  }
  const auto metrics = nlohmann::json::parse(readText(folder + "/metrics_t.json"));
  EXPECT_EQ(compactionNodes(metrics, "unwrap_add"), 1u) << metrics.dump();
}

} // namespace
