// Compactions of the three-material armchair in every atlasing mode, through
// the tsnx program: the output's materials must be the atlas groups that the
// grouping rules give for the asset as the compaction sees it, worked out
// here from the input file and the rules themselves.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "SmallBakes.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::test::contains;
using tsnx::testing::glbJson;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::withSmallBakes;

// One mesh of the flattened input as the grouping sees it. Decimation
// without kept UVs leaves every output mesh without UVs, colours or
// per-face materials.
struct MeshFacts {
  std::vector<int> materials; // input material indices, one when the mesh has a single material
  bool textured = false;
  bool translucent = false;
};

struct Group {
  int kind = 0; // 0 common, 1 alpha, 2 normal and occlusion
  std::set<int> meshes;
  std::string name;
};

bool textured(const nlohmann::json& material) {
  for (const auto& [key, value] : material.items())
    if (key.find("Texture") != std::string::npos) return true;
  if (material.contains("pbrMetallicRoughness"))
    for (const auto& [key, value] : material["pbrMetallicRoughness"].items())
      if (key.find("Texture") != std::string::npos) return true;
  return false;
}

// The input split by opacity, the default split mode: one mesh with the
// opaque materials, then one with the blended ones.
std::vector<MeshFacts> flattenedByOpacity(const nlohmann::json& gltf) {
  MeshFacts opaque, blended;
  blended.translucent = true;
  std::set<int> seen;
  for (const auto& mesh : gltf["meshes"])
    for (const auto& primitive : mesh["primitives"]) {
      const int m = primitive["material"];
      if (!seen.insert(m).second) continue;
      const auto& material = gltf["materials"][m];
      MeshFacts& facts = material.value("alphaMode", "OPAQUE") == "BLEND" ? blended : opaque;
      facts.materials.push_back(m);
      facts.textured = facts.textured || textured(material);
    }
  std::vector<MeshFacts> meshes;
  for (MeshFacts* facts : {&opaque, &blended})
    if (!facts->materials.empty()) meshes.push_back(*facts);
  return meshes;
}

// The grouping rules for output meshes without UVs or colours, nothing
// forced and no kept UVs.
std::vector<Group> atlasGroups(const std::string& mode, const std::vector<MeshFacts>& meshes,
                               const nlohmann::json& gltf, bool normalsOrOcclusion) {
  const int n = int(meshes.size());
  // The decimated copy of a mesh with several materials has a single one.
  auto regrouped = [&](int c) { return meshes[c].materials.size() > 1; };
  auto firstPass = [&](int c) { return regrouped(c) || meshes[c].textured; };
  std::vector<Group> groups;
  if (mode == "separateMaterials") {
    std::set<int> placed;
    std::set<int> usedMaterials;
    for (const MeshFacts& facts : meshes) usedMaterials.insert(facts.materials.begin(), facts.materials.end());
    for (int m : usedMaterials) {
      if (!textured(gltf["materials"][m])) continue;
      Group group{0, {}, gltf["materials"][m].value("name", "")};
      for (int c = 0; c < n; ++c)
        if (meshes[c].materials == std::vector<int>{m} && firstPass(c) && placed.insert(c).second)
          group.meshes.insert(c);
      if (!group.meshes.empty()) groups.push_back(group);
    }
    Group rest;
    for (int c = 0; c < n; ++c)
      if (meshes[c].materials.size() > 1 && placed.insert(c).second) rest.meshes.insert(c);
    if (!rest.meshes.empty()) groups.push_back(rest);
    if (normalsOrOcclusion)
      for (int m : usedMaterials) {
        Group group{2, {}, ""};
        for (int c = 0; c < n; ++c)
          if (meshes[c].materials == std::vector<int>{m} && !placed.count(c)) group.meshes.insert(c);
        if (!group.meshes.empty()) groups.push_back(group);
      }
    return groups;
  }
  const bool alpha = mode == "separateAlpha" || mode == "separateAlphaNormals";
  const bool normals = mode == "separateNormals" || mode == "separateAlphaNormals";
  Group common{0, {}, ""}, translucent{1, {}, ""}, normal{2, {}, ""};
  auto classify = [&](int c, bool alphaLists) {
    (alphaLists && meshes[c].translucent ? translucent : common).meshes.insert(c);
  };
  for (int c = 0; c < n; ++c)
    if (firstPass(c)) classify(c, alpha);
  if (normalsOrOcclusion) {
    for (int c = 0; c < n; ++c) {
      if (normals) normal.meshes.insert(c);
      else classify(c, alpha);
    }
    if (!normal.meshes.empty()) groups.push_back(normal);
  }
  for (const Group& group : {common, translucent})
    if (!group.meshes.empty()) groups.push_back(group);
  return groups;
}

int bakeNodes(const nlohmann::json& metrics) {
  int bakes = 0;
  for (const auto& node : metrics["results"]) {
    if (node["type"] != "compact_fixedTarget") continue;
    for (const auto& child : node["children"]) bakes += child["type"] == "bake";
  }
  return bakes;
}

TEST(AtlasModesEndToEnd, OutputMaterialsAreTheGroupsOfTheRules) {
  const std::string folder = makeScratchFolder("atlas_modes");
  const std::string armchair = std::string(TSN_FORMAT_FIXTURES) + "/gltf/fuzz/corpus/armchair.glb";
  const auto input = glbJson(armchair);
  const std::vector<MeshFacts> meshes = flattenedByOpacity(input);
  ASSERT_EQ(meshes.size(), 2u);

  struct Row {
    const char* mode;
    bool generateNormal;
  } rows[] = {{"single", true},          {"separateAlpha", true},         {"separateNormals", true},
              {"separateAlphaNormals", true}, {"separateMaterials", true}, {"separateNormals", false},
              {"separateMaterials", false}, {"Single", true}};
  std::map<std::string, nlohmann::json> outputs;
  for (const Row& row : rows) {
    const std::string id = std::string(row.mode) + (row.generateNormal ? "" : "_plain");
    const std::string file = "out/" + id + ".glb";
    const auto run = runTsnx(folder, withSmallBakes({"-s", "baking:generateNormal", row.generateNormal ? "true" : "false",
                                                     "-s", "compact:atlasingMode", row.mode, "-i", armchair, "-c",
                                                     "f:50%", "--write_metrics=" + id, "-e", file}));
    ASSERT_EQ(run.exitCode, 0) << id << run.out << run.err;
    if (std::string(row.mode) == "Single") {
      EXPECT_TRUE(contains(run.out + run.err, "Value \"Single\" for setting \"compact:atlasingMode\" is not one of "))
          << run.out << run.err;
    }
    const std::vector<Group> groups = atlasGroups(row.mode, meshes, input, row.generateNormal);
    SCOPED_TRACE(id);
    EXPECT_EQ(bakeNodes(nlohmann::json::parse(readText(folder + "/metrics_" + id + ".json"))), int(groups.size()));

    const auto out = glbJson(folder + "/" + file);
    outputs[id] = out;
    std::vector<int> material;
    for (const auto& node : out["nodes"])
      if (node.contains("mesh")) material.push_back(out["meshes"][int(node["mesh"])]["primitives"][0]["material"]);
    ASSERT_EQ(material.size(), meshes.size()) << out.dump();
    const auto& materials = out["materials"];
    // The images behind a material's textures.
    auto atlasImages = [&](int m) {
      std::set<int> images;
      auto add = [&](const nlohmann::json& owner, const char* key) {
        if (owner.contains(key)) images.insert(int(out["textures"][int(owner[key]["index"])]["source"]));
      };
      const auto& mat = materials[m];
      const auto pbr = mat.value("pbrMetallicRoughness", nlohmann::json::object());
      add(pbr, "baseColorTexture");
      add(pbr, "metallicRoughnessTexture");
      for (const char* key : {"normalTexture", "occlusionTexture", "emissiveTexture"}) add(mat, key);
      return images;
    };
    std::map<int, int> atlasOf; // mesh -> its atlas group
    std::set<int> inNormalGroup;
    for (std::size_t g = 0; g < groups.size(); ++g)
      for (int c : groups[g].meshes) {
        if (groups[g].kind == 2) inNormalGroup.insert(c);
        else atlasOf[c] = int(g);
      }
    for (int c = 0; c < int(meshes.size()); ++c) {
      const auto& mat = materials[material[c]];
      const std::string inputName = input["materials"][meshes[c].materials[0]].value("name", "");
      if (atlasOf.count(c)) {
        // A baked atlas material named after its group; its atlas images
        // are shared by the group alone. Each mesh keeps its own flattening
        // material merged with the atlas, so an opaque mesh stays opaque
        // beside a blended one of the same group.
        EXPECT_EQ(mat.value("name", ""), groups[atlasOf[c]].name) << c;
        ASSERT_FALSE(atlasImages(material[c]).empty()) << c << mat.dump();
        for (int d = 0; d < int(meshes.size()); ++d)
          if (d != c)
            EXPECT_EQ(atlasImages(material[d]) == atlasImages(material[c]),
                      atlasOf.count(d) && atlasOf[d] == atlasOf[c])
                << c << d;
        EXPECT_EQ(mat.value("alphaMode", "OPAQUE") == "BLEND", meshes[c].translucent) << c << mat.dump();
      } else {
        // Its own material, with a baked normal map only from a normal group.
        EXPECT_EQ(meshes[c].materials.size(), 1u);
        EXPECT_EQ(mat.value("name", ""), inputName) << c;
        EXPECT_EQ(mat.contains("normalTexture"), inNormalGroup.count(c) > 0) << c << mat.dump();
      }
    }
    tsnx::testing::expectValid(folder + "/" + file);
  }
  // Unknown mode texts, "Single" among them, group as "single".
  EXPECT_EQ(outputs["Single"]["materials"], outputs["single"]["materials"]);
  EXPECT_EQ(outputs["Single"]["meshes"], outputs["single"]["meshes"]);
}

} // namespace
