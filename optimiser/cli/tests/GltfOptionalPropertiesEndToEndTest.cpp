// tsnx on small glTF documents that the Khronos validator accepts and that
// leave out what glTF 2.0 makes optional: a skin without inverse bind
// matrices (identity matrices), a texture without an image, a buffer without
// uri that no view uses, and a document without scenes (which the import
// refuses, naming why); then what glTF 2.0 allows and a plain parser does
// not: accessors without a buffer view, buffers given as data URIs without
// base64, buffers without uri, accessor types glTF 2.0 does not define, and
// animation channels that target no node. One row per document.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "asset/Asset.h"
#include "base/Base64.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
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

// One document of a table: written, checked by the validator, read by tsnx
// into a GLB; the lines are expected in the output.
struct DocumentCase {
  const char* file;
  json document;
  int exitCode;
  std::vector<std::string> lines;
};

// Runs the case; true with the written GLB read into asset when tsnx
// succeeded (and was expected to).
bool readDocument(const std::string& folder, const DocumentCase& c, tsnx::Asset& asset) {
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
  if (c.exitCode != 0 || run.exitCode != 0) return false;
  EXPECT_FALSE(contains(log, "ERROR")) << log;
  tsnx::testing::expectValid(folder + "/" + out);
  asset = readGlb(folder + "/" + out);
  return true;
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

  const DocumentCase cases[] = {
      {"skin.gltf", skin, 0, {}},
      {"texture.gltf", texture, 0, {"WARNING: Texture 0 names no image; the materials that use it are read without it."}},
      {"buffer.gltf", buffer, 0, {}},
      {"no_scenes.gltf", noScenes, 1,
       {"ERROR: The GLTF file contains no scenes, no data will be loaded.",
        "ERROR: Cannot load glTF: Error while parsing geometry."}},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.file);
    tsnx::Asset asset;
    if (!readDocument(folder, c, asset)) continue;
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

// A data URI holding the bytes percent-encoded, without base64.
std::string percentEncoded(const std::string& bytes) {
  std::string out = "data:application/gltf-buffer,";
  for (unsigned char c : bytes) {
    char escape[4];
    std::snprintf(escape, sizeof escape, "%%%02X", c);
    out += std::isalnum(c) ? std::string(1, char(c)) : std::string(escape);
  }
  return out;
}

TEST(GltfOptionalPropertiesEndToEnd, ConstructsAPlainParserRefusesReadAsGltfSays) {
  const std::string folder = makeScratchFolder("gltf_parser_refusals");
  writeText(folder + "/tri.bin", triangleBuffer());

  // Texture coordinates without a view: zeros.
  json zeros = triangleDocument();
  zeros["accessors"][1].erase("bufferView");

  // Positions without a view, two of them set by sparse values.
  std::string sparseBytes;
  const std::uint16_t sparseIndices[2] = {1, 2};
  const float sparseValues[6] = {1, 0, 0, 0, 1, 0};
  sparseBytes.append(reinterpret_cast<const char*>(sparseIndices), sizeof sparseIndices);
  sparseBytes.append(reinterpret_cast<const char*>(sparseValues), sizeof sparseValues);
  json sparse = triangleDocument();
  // A data URI with a parameter before its base64 data.
  sparse["buffers"].push_back({{"uri", "data:application/gltf-buffer;name=sparse;base64," + tsn::encodeBase64(sparseBytes)},
                               {"byteLength", sparseBytes.size()}});
  sparse["bufferViews"].push_back(json::parse(R"({"buffer": 1, "byteOffset": 0, "byteLength": 4})"));
  sparse["bufferViews"].push_back(json::parse(R"({"buffer": 1, "byteOffset": 4, "byteLength": 24})"));
  sparse["accessors"][0].erase("bufferView");
  sparse["accessors"][0]["sparse"] = json::parse(
      R"({"count": 2, "indices": {"bufferView": 5, "componentType": 5123}, "values": {"bufferView": 6}})");

  json percent = triangleDocument();
  percent["buffers"][0]["uri"] = percentEncoded(triangleBuffer());

  // A buffer without uri under a view that nothing reads.
  json unread = triangleDocument();
  unread["buffers"].push_back(json::parse(R"({"byteLength": 64})"));
  unread["bufferViews"].push_back(json::parse(R"({"buffer": 1, "byteLength": 64})"));

  // The mesh's own data in a buffer without uri: not in the file.
  json missing = triangleDocument();
  missing["buffers"][0].erase("uri");

  json unknownType = triangleDocument();
  unknownType["accessors"].push_back(json::parse(R"({"bufferView": 0, "componentType": 5126, "count": 1, "type": "VEC5"})"));

  // A channel of KHR_animation_pointer animates a material, not a node.
  json pointer = triangleDocument();
  pointer["materials"] = json::parse(R"([{"pbrMetallicRoughness": {"metallicFactor": 0.5}}])");
  pointer["meshes"][0]["primitives"][0]["material"] = 0;
  pointer["extensionsUsed"] = {"KHR_animation_pointer"};
  const float times[2] = {0, 1};
  const std::string timeBytes(reinterpret_cast<const char*>(times), sizeof times);
  pointer["buffers"].push_back({{"uri", "data:application/octet-stream;base64," + tsn::encodeBase64(timeBytes)}, {"byteLength", 8}});
  pointer["bufferViews"].push_back(json::parse(R"({"buffer": 1, "byteLength": 8})"));
  pointer["accessors"].push_back(
      json::parse(R"({"bufferView": 5, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [1]})"));
  pointer["accessors"].push_back(json::parse(R"({"bufferView": 5, "componentType": 5126, "count": 2, "type": "SCALAR"})"));
  pointer["animations"] = json::parse(R"([{"samplers": [{"input": 5, "output": 6}], "channels": [{"sampler": 0,
      "target": {"path": "pointer", "extensions": {"KHR_animation_pointer":
                 {"pointer": "/materials/0/pbrMetallicRoughness/metallicFactor"}}}}]}])");

  const DocumentCase cases[] = {
      {"zeros.gltf", zeros, 0, {}},
      {"sparse_zeros.gltf", sparse, 0, {}},
      {"percent.gltf", percent, 0, {}},
      {"unread_buffer.gltf", unread, 0, {}},
      {"missing_buffer.gltf", missing, 1,
       {"ERROR: Cannot load glTF model: accessor 0 reads buffer 0, which has no uri: its data is not in this file."}},
      {"unknown_type.gltf", unknownType, 0, {}},
      {"pointer.gltf", pointer, 0,
       {"WARNING: glTF animation channels without a target node are skipped (1): they animate what an extension "
        "names, which this reader does not read."}},
  };
  for (const DocumentCase& c : cases) {
    SCOPED_TRACE(c.file);
    tsnx::Asset asset;
    if (!readDocument(folder, c, asset)) continue;
    ASSERT_EQ(asset.meshes.size(), 1u);
    const tsnx::Mesh& mesh = *asset.meshes[0];
    ASSERT_EQ(mesh.indices.size(), 3u);
    // Every row's triangle is the unit one: the sparse row's too.
    double extent = 0;
    for (double p : mesh.positions->vec()) extent = std::max(extent, p);
    EXPECT_EQ(extent, 1.0);
    const tsn::DoubleVector* uvs = mesh.getUVSet(0);
    if (std::string(c.file) == "zeros.gltf") {
      // glTF's (0, 0) is the model's (0, 1): its V runs the other way.
      ASSERT_TRUE(uvs);
      ASSERT_FALSE(uvs->vec().empty());
      for (std::size_t k = 0; k < uvs->size(); ++k) EXPECT_EQ((*uvs)[k], k % 2 ? 1.0 : 0.0) << k;
    }
    if (std::string(c.file) == "pointer.gltf") {
      EXPECT_TRUE(asset.animations.empty());
    }
  }
}

} // namespace
