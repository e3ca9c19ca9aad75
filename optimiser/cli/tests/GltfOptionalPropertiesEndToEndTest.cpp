// tsnx on small glTF documents that the Khronos validator accepts and that
// leave out what glTF 2.0 makes optional: a skin without inverse bind
// matrices (identity matrices), a texture without an image, a buffer without
// uri that no view uses, and a document without scenes (which the import
// refuses, naming why). One row per document.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "asset/Asset.h"
#include "material/Material.h"
#include "testsupport/TextContains.h"

namespace {

using nlohmann::json;
using tsnx::test::contains;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readGlb;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::RunResult;
using tsnx::testing::writeText;

// One triangle with UVs, its joints and weights: the buffer "tri.bin".
std::string triangleBuffer() {
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const float uvs[6] = {0, 0, 1, 0, 0, 1};
  const std::uint16_t indices[4] = {0, 1, 2, 0};
  const std::uint8_t joints[12] = {};
  const float weights[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::string bytes;
  bytes.append(reinterpret_cast<const char*>(positions), sizeof positions);
  bytes.append(reinterpret_cast<const char*>(uvs), sizeof uvs);
  bytes.append(reinterpret_cast<const char*>(indices), sizeof indices);
  bytes.append(reinterpret_cast<const char*>(joints), sizeof joints);
  bytes.append(reinterpret_cast<const char*>(weights), sizeof weights);
  return bytes;
}

json triangleDocument() {
  return json::parse(R"({
    "asset": {"version": "2.0"},
    "scene": 0,
    "scenes": [{"nodes": [0]}],
    "nodes": [{"mesh": 0}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2}]}],
    "buffers": [{"uri": "tri.bin", "byteLength": 128}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                    {"buffer": 0, "byteOffset": 36, "byteLength": 24},
                    {"buffer": 0, "byteOffset": 60, "byteLength": 6},
                    {"buffer": 0, "byteOffset": 68, "byteLength": 12},
                    {"buffer": 0, "byteOffset": 80, "byteLength": 48}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
                  {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC2"},
                  {"bufferView": 2, "componentType": 5123, "count": 3, "type": "SCALAR"},
                  {"bufferView": 3, "componentType": 5121, "count": 3, "type": "VEC4"},
                  {"bufferView": 4, "componentType": 5126, "count": 3, "type": "VEC4"}]
  })");
}

TEST(GltfOptionalPropertiesEndToEnd, DocumentsTheValidatorAcceptsReadAsGltfAllows) {
  const std::string folder = makeScratchFolder("gltf_optional_properties");
  writeText(folder + "/tri.bin", triangleBuffer());

  json skin = triangleDocument();
  skin["scenes"][0]["nodes"] = {0, 1};
  skin["nodes"] = json::parse(R"([{"mesh": 0, "skin": 0}, {"name": "joint"}])");
  skin["meshes"][0]["primitives"][0]["attributes"]["JOINTS_0"] = 3;
  skin["meshes"][0]["primitives"][0]["attributes"]["WEIGHTS_0"] = 4;
  skin["skins"] = json::parse(R"([{"joints": [1]}])");

  json texture = triangleDocument();
  texture["textures"] = json::array({json::object()});
  texture["materials"] = json::parse(R"([{"name": "plain", "pbrMetallicRoughness":
                                          {"baseColorFactor": [0.5, 0.25, 1, 1], "baseColorTexture": {"index": 0}}}])");
  texture["meshes"][0]["primitives"][0]["material"] = 0;

  json buffer = triangleDocument();
  buffer["buffers"].push_back(json::parse(R"({"byteLength": 64})"));

  json noScenes = triangleDocument();
  noScenes.erase("scene");
  noScenes.erase("scenes");

  struct Case {
    const char* file;
    json document;
    int exitCode;
    std::vector<std::string> lines; // expected in the output
  };
  const Case cases[] = {
      {"skin.gltf", skin, 0, {}},
      {"texture.gltf", texture, 0, {"WARNING: Texture 0 names no image; the materials that use it are read without it."}},
      {"buffer.gltf", buffer, 0, {}},
      {"no_scenes.gltf", noScenes, 1,
       {"ERROR: The GLTF file contains no scenes, no data will be loaded.",
        "ERROR: Cannot load glTF: Error while parsing geometry."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    writeText(folder + "/" + c.file, c.document.dump());
    const std::string verdict = tsnx::testing::gltfValidatorVerdict(folder + "/" + c.file);
    if (!verdict.empty()) {
      EXPECT_EQ(verdict, "errors 0\n");
    }
    const std::string out = std::string(c.file) + ".glb";
    const RunResult run = runTsnx(folder, {"-i", c.file, "-e", out});
    const std::string log = run.out + run.err;
    EXPECT_EQ(run.exitCode, c.exitCode) << log;
    for (const std::string& line : c.lines) EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
    if (c.exitCode != 0) continue;
    EXPECT_FALSE(contains(log, "ERROR")) << log;
    tsnx::testing::expectValid(folder + "/" + out);
    const tsnx::Asset asset = readGlb(folder + "/" + out);
    ASSERT_EQ(asset.meshes.size(), 1u);
    if (std::string(c.file) == "skin.gltf") {
      ASSERT_EQ(asset.skins.size(), 1u);
      EXPECT_EQ(asset.skins[0]->joints.size(), 1u);
      // No matrices: each one is the identity.
      EXPECT_FALSE(asset.skins[0]->inverseBindMatrices && asset.skins[0]->inverseBindMatrices->elementCount() > 0);
    }
    if (std::string(c.file) == "texture.gltf") {
      ASSERT_FALSE(asset.materials.empty());
      EXPECT_FALSE(asset.materials[0]->hasTextures());
      EXPECT_EQ(asset.materials[0]->name, "plain");
    }
  }
}

} // namespace
