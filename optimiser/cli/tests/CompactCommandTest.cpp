// The compact command: its target forms and checks, and compactions through
// the tsnx program (small bake sizes keep the sanitizer runs short).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "cli/CompactCommand.h"
#include "cli/Command.h"
#include "testsupport/CapturedLog.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"
#include "asset/Asset.h"
#include "settings/Settings.h"
#include "testsupport/TextContains.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "GridBox.h"
#include "SmallBakes.h"

namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::readGlb;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

using tsnx::test::contains;
using tsnx::test::occurrences;
using tsnx::testing::glbJson;
using tsnx::testing::withSmallBakes;
const std::string kCorpus = std::string(TSN_FORMAT_FIXTURES) + "/gltf/fuzz/corpus/";

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CompactTarget, MegabyteForm) {
  struct Row {
    const char* text;
    bool megabytes;
    const char* number;
  } rows[] = {{"default", false, ""}, {"", false, ""},       {"f:2mb", false, ""}, {"v:2mb", false, ""},
              {"2mb", true, "2"},     {"0.25mb", true, "0.25"}, {"mb", true, ""},   {"m", false, ""},
              {"b", false, ""},       {"2MB", false, ""}};
  for (const Row& row : rows) {
    std::string number = "unchanged";
    EXPECT_EQ(tsnx::parseMegabyteTarget(row.text, number), row.megabytes) << row.text;
    if (row.megabytes) EXPECT_EQ(number, row.number) << row.text;
  }
}

TEST(CompactTarget, ChecksAndKinds) {
  struct Row {
    const char* text;
    int code; // -1: the parse throws
    bool megabytes;
    int kind;
    double value;
    const char* message;
  } rows[] = {
      {"2MB", 0, true, 0, 2.0, ""},
      {"infmb", 0, true, 0, INFINITY, ""},
      {"mb", 1, true, 0, 0, "Compact parameter for target megabytes should be a number."},
      {"xmb", 1, true, 0, 0, "Compact parameter for target megabytes should be a number."},
      {"0mb", 1, true, 0, 0, "Compact parameter for target megabytes should be a number larger than 0."},
      {"-1mb", 1, true, 0, 0, "Compact parameter for target megabytes should be a number larger than 0."},
      {"nanmb", 1, true, 0, 0, "Compact parameter for target megabytes should be a number larger than 0."},
      {"100%", 0, false, 2, 100.0, ""},
      {"f:10%", 0, false, 3, 10.0, ""},
      {"f:150%", 0, false, 3, 150.0, ""}, // above 100: no decimation
      {"f:1000", 0, false, 1, 1000.0, ""},
      {"v:0", 0, false, 0, 0.0, ""},
      {"v:-5", 4, false, 0, 0, "Decimation target must be a positive value."},
      {"f:nan", 4, false, 1, 0, "Decimation target must be a positive value."},
      {"v:-1%", 4, false, 2, 0, "Decimation target percentage must be between 0 and 100."},
      {"f:nan%", 4, false, 3, 0, "Decimation target percentage must be between 0 and 100."},
      {"v:2mb", -1, false, 0, 0, ""},
      {"Default", -1, false, 0, 0, ""},
      {"v:50 %", -1, false, 0, 0, ""},
  };
  for (const Row& row : rows) {
    tsnx::CompactTarget target;
    if (row.code < 0) {
      EXPECT_THROW(tsnx::parseCompactTarget(row.text, target), std::invalid_argument) << row.text;
      continue;
    }
    const tsn::Status status = tsnx::parseCompactTarget(row.text, target);
    EXPECT_EQ(status.code(), row.code) << row.text;
    EXPECT_EQ(target.megabytes, row.megabytes) << row.text;
    if (row.code != 0) {
      EXPECT_STREQ(status.message(), row.message) << row.text;
      continue;
    }
    EXPECT_EQ(target.value, row.value) << row.text;
    if (!row.megabytes) EXPECT_EQ(target.kind, row.kind) << row.text;
  }
  // "default" reads decimation:defaultTarget.
  const std::string saved = tsnx::getStringSetting(tsnx::StringSettingId::DecimationDefaultTarget)->value;
  tsnx::setStringSetting(tsnx::StringSettingId::DecimationDefaultTarget, "f:25%");
  tsnx::CompactTarget target;
  EXPECT_TRUE(tsnx::parseCompactTarget("default", target).ok());
  tsnx::setStringSetting(tsnx::StringSettingId::DecimationDefaultTarget, saved);
  EXPECT_EQ(target.kind, 3);
  EXPECT_EQ(target.value, 25.0);
}

// Closed boxes (12 outward triangles each) of the given corners and sides.
std::string boxesObj(const std::vector<std::array<double, 4>>& boxes) {
  std::ostringstream obj;
  int base = 1;
  for (const auto& b : boxes) {
    for (int k = 0; k < 8; ++k)
      obj << "v " << b[0] + b[3] * (k & 1) << " " << b[1] + b[3] * ((k >> 1) & 1) << " " << b[2] + b[3] * ((k >> 2) & 1)
          << "\n";
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) obj << "f " << base + f[0] << " " << base + f[1] << " " << base + f[2] << "\n";
    base += 8;
  }
  return obj.str();
}

// The command triangulates a quad mesh before it reads its target, so the
// source stays triangulated when the compaction then fails.
TEST(CompactCommand, QuadSourceStaysTriangulatedWhenTheTargetFails) {
  tsnx::assetStack.clear();
  auto asset = std::make_shared<tsnx::Asset>();
  auto mesh = std::make_shared<tsnx::Mesh>();
  const double corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  mesh->positions->append(corners, 12);
  mesh->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
  mesh->polygonIds = tsn::UIntVector{0, 0};
  mesh->nonTriangular = 1;
  asset->meshes.push_back(mesh);
  asset->root.meshIndex = 0;
  tsnx::assetStack.push_back(asset);
  tsn::Metrics metrics;
  tsn::Status status;
  {
    tsnx::test::CapturedLog log;
    status = tsnx::MakeCompactCMD("v:-5").execute(metrics);
    EXPECT_EQ(occurrences(log.text(), "Compact does not support non-triangular meshes. Meshes will be triangulated."),
              1u)
        << log.text();
  }
  EXPECT_FALSE(status.ok());
  ASSERT_EQ(tsnx::assetStack.size(), 1u) << "nothing pushed";
  EXPECT_EQ(mesh->nonTriangular, 0);
  EXPECT_TRUE(mesh->polygonIds.empty());
  EXPECT_EQ(mesh->indices, (tsn::UIntVector{0, 1, 2, 0, 2, 3}));
  tsnx::assetStack.clear();
}

TEST(CompactCommandEndToEnd, BadTargetsAndStacks) {
  const std::string folder = makeScratchFolder("compact_bad");
  writeText(folder + "/box.obj", boxesObj({{0, 0, 0, 1}}));
  writeText(folder + "/quads.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string part;
  };
  const std::vector<Case> cases = {
      {{"-i", "box.obj", "-c", "mb"}, 2, "Compact parameter for target megabytes should be a number."},
      {{"-i", "box.obj", "-c", "0mb"}, 2, "Compact parameter for target megabytes should be a number larger than 0."},
      {{"-i", "box.obj", "-c", "nanmb"}, 2, "Compact parameter for target megabytes should be a number larger than 0."},
      {{"-i", "box.obj", "-c", "v:2mb"}, 1, "bad number"},
      {{"-i", "box.obj", "-c", "Default"}, 1, "bad number"},
      {{"-i", "box.obj", "-c", "v:50 %"}, 1, "bad number"},
      {{"-i", "box.obj", "-c", "v:-5"}, 1, "Decimation target must be a positive value."},
      {{"-i", "box.obj", "-c", "f:nan"}, 1, "Decimation target must be a positive value."},
      {{"-c", "10%"}, 1, "Unable to compact asset: no asset given."},
  };
  for (const Case& c : cases) {
    const auto run = runTsnx(folder, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back() << run.out << run.err;
    EXPECT_TRUE(contains(run.out + run.err, c.part)) << c.args.back() << run.out << run.err;
  }
  // A quad mesh warns once and stays triangulated below the failed compaction.
  const auto run = runTsnx(folder, {"-i", "quads.obj", "-c", "v:-5", "-e", "out/q.obj"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(occurrences(run.out + run.err, "Compact does not support non-triangular meshes. Meshes will be triangulated."),
            1u)
      << run.out << run.err;
}

TEST(CompactCommandEndToEnd, SkinnedAssetIsCopiedUnchanged) {
  const std::string folder = makeScratchFolder("compact_skinned");
  const std::string helmet = kCorpus + "helmet.glb";
  const auto plain = runTsnx(folder, {"-i", helmet, "-e", "out/plain.glb"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  for (const char* target : {"10%", "1mb"}) {
    const auto run = runTsnx(folder, {"-i", helmet, "-c", target, "-e", "out/h.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out + run.err, "This asset contains skinned animations and cannot be simplified."))
        << run.out << run.err;
    EXPECT_EQ(readBytes(folder + "/out/h.glb"), readBytes(folder + "/out/plain.glb")) << target;
  }
}

// A Draco-compressed input is compacted into a Draco-compressed output,
// smaller than the compaction of the same chair stored without Draco, unless
// the command line sets the compression.
TEST(CompactCommandEndToEnd, DracoInputsKeepTheirCompression) {
  const std::string folder = makeScratchFolder("compact_draco");
  const std::string chair = std::string(TSN_FORMAT_FIXTURES) + "/gltf/tests/data/armchair_gt_draco.glb";
  const auto draco = [](const std::string& file) {
    const nlohmann::json json = tsnx::testing::glbJson(file);
    return json.contains("extensionsUsed") &&
           std::count(json["extensionsUsed"].begin(), json["extensionsUsed"].end(), "KHR_draco_mesh_compression") > 0;
  };
  ASSERT_TRUE(draco(chair));
  const auto kept = runTsnx(folder, {"-i", chair, "-c", "50%", "-e", "out/kept.glb"});
  ASSERT_EQ(kept.exitCode, 0) << kept.out << kept.err;
  EXPECT_TRUE(draco(folder + "/out/kept.glb"));
  const auto plain = runTsnx(folder, {"-i", kCorpus + "armchair.glb", "-c", "50%", "-e", "out/plain.glb"});
  ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
  EXPECT_FALSE(draco(folder + "/out/plain.glb"));
  EXPECT_LT(std::filesystem::file_size(folder + "/out/kept.glb"), std::filesystem::file_size(folder + "/out/plain.glb"));
  // A compression set on the command line holds, "none" as well.
  const auto none = runTsnx(folder, {"-i", chair, "-s", "export:geometryCompression", "none", "-c", "50%", "-e",
                                     "out/none.glb"});
  ASSERT_EQ(none.exitCode, 0) << none.out << none.err;
  EXPECT_FALSE(draco(folder + "/out/none.glb"));

  // The input's quantisation is kept: quantised by Draco itself (14 bits)
  // or stored as 16-bit integers inside the stream, skin weights included.
  // Tangents the compaction adds to bake the chair's normal map in take the
  // bits of the normals. The output is smaller than the lossless
  // re-encoding and no larger than the input.
  for (const char* name :
       {"armchair_gt_draco", "helmet_gt_draco", "armchair_gt_quantize_draco", "helmet_gt_quantize_draco"}) {
    SCOPED_TRACE(name);
    const std::string input = std::string(TSN_FORMAT_FIXTURES) + "/gltf/tests/data/" + name + ".glb";
    const tsnx::Asset source = readGlb(input);
    ASSERT_GT(source.dracoQuantization.position, 0);
    const auto quantised = runTsnx(folder, {"-i", input, "-c", "-e", "out/q.glb"});
    ASSERT_EQ(quantised.exitCode, 0) << quantised.out << quantised.err;
    const auto lossless = runTsnx(folder, {"-i", input, "-s", "export:geometryCompression", "draco", "-c", "-e",
                                           "out/lossless.glb"});
    ASSERT_EQ(lossless.exitCode, 0) << lossless.out << lossless.err;
    tsnx::testing::expectValid(folder + "/out/q.glb");
    const tsnx::Asset written = readGlb(folder + "/out/q.glb");
    EXPECT_EQ(written.dracoQuantization.position, source.dracoQuantization.position);
    EXPECT_EQ(written.dracoQuantization.normal, source.dracoQuantization.normal);
    EXPECT_EQ(written.dracoQuantization.uv, source.dracoQuantization.uv);
    EXPECT_EQ(written.dracoQuantization.weights, source.dracoQuantization.weights);
    const bool chair = std::string(name).find("armchair") == 0;
    EXPECT_EQ(source.dracoQuantization.tangent, -1);
    EXPECT_EQ(written.dracoQuantization.tangent, chair ? source.dracoQuantization.normal : -1);
    const auto bytes = std::filesystem::file_size(folder + "/out/q.glb");
    EXPECT_LT(bytes, std::filesystem::file_size(folder + "/out/lossless.glb"));
    EXPECT_LE(bytes, std::filesystem::file_size(input));
    EXPECT_FALSE(contains(quantised.out + quantised.err, "more than the")) << quantised.out << quantised.err;
  }
}

// The width and height of every material slot texture of a GLB file.
std::vector<std::pair<std::uint64_t, std::uint64_t>> textureSizesOf(const std::string& path) {
  const tsnx::Asset asset = readGlb(path);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes;
  for (const auto& material : asset.materials)
    for (int slot = 0; material && slot < tsnx::kAttributeSlotCount; ++slot)
      if (const auto texture = material->getTexture(tsnx::AttributeSlot(slot)); texture && texture->image)
        sizes.emplace_back(texture->image->width(), texture->image->height());
  return sizes;
}

// The chairs' textures (64 x 32 and 32 x 32 pixels, 1,815 bytes) are baked
// again at 32 x 32 into three maps, and the file leaves them little: the
// fabric's normal map needs tangents the input does not store (1,152 bytes
// as floats). Small maps get Huffman tables fitted to them (the standard
// ones take 420 of each map's bytes), only the baked mesh gets tangents, and
// a bake this small may halve its side: the compacted file is no larger
// than its input, with maps of at least 16 pixels. A file that is not a
// compaction gets no word about its size.
TEST(CompactCommandEndToEnd, TheChairsCompactToNoLargerFilesWithAtLeastHalfTheirTexturesSides) {
  const std::string folder = makeScratchFolder("compact_grown");
  const std::string warning = "bytes of the file it was compacted from";
  const std::string data = std::string(TSN_FORMAT_FIXTURES) + "/gltf/tests/data/";
  for (const std::string& input :
       {kCorpus + "armchair.glb", data + "armchair_gt_draco.glb", data + "armchair_gt_quantize_draco.glb"}) {
    SCOPED_TRACE(input);
    const auto run = runTsnx(folder, {"-i", input, "-c", "-e", "out/c.glb", "--pop", "-e", "out/plain.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string text = run.out + run.err;
    const auto written = std::filesystem::file_size(folder + "/out/c.glb");
    const auto given = std::filesystem::file_size(input);
    EXPECT_LE(written, given);
    EXPECT_EQ(occurrences(text, warning), 0u) << text;
    tsnx::testing::expectValid(folder + "/out/c.glb");
    const auto sizes = textureSizesOf(folder + "/out/c.glb");
    EXPECT_GE(sizes.size(), 3u);
    for (const auto& [width, height] : sizes) EXPECT_GE(std::max(width, height), 16u);
    // The input written again below the compacted copy is no compaction.
    EXPECT_FALSE(contains(text, "\"out/plain.glb\", more than")) << text;
  }
}

// A copy of a GLB file whose images are files beside it, referred to by
// name: the binary chunk keeps the other views' bytes only. A name ending in
// ".gltf" gets a glTF text file whose buffer is a file beside it too.
void writeWithImageFiles(const std::string& glbPath, const std::string& folder, const std::string& name) {
  const std::string glb = readBytes(glbPath);
  std::uint32_t jsonLength = 0, binLength = 0;
  std::memcpy(&jsonLength, glb.data() + 12, 4);
  std::memcpy(&binLength, glb.data() + 20 + jsonLength, 4);
  const std::string bin = glb.substr(28 + jsonLength, binLength);
  nlohmann::json json = nlohmann::json::parse(glb.substr(20, jsonLength));
  std::set<std::size_t> imageViews;
  for (std::size_t i = 0; i < json["images"].size(); ++i) {
    nlohmann::json& image = json["images"][i];
    const nlohmann::json& view = json["bufferViews"][image["bufferView"].get<std::size_t>()];
    const std::string file = "image" + std::to_string(i) + (image["mimeType"] == "image/png" ? ".png" : ".jpg");
    std::ofstream(folder + "/" + file, std::ios::binary)
        << bin.substr(view.value("byteOffset", 0u), view["byteLength"].get<std::size_t>());
    imageViews.insert(image["bufferView"].get<std::size_t>());
    image.erase("bufferView");
    image.erase("mimeType");
    image["uri"] = file;
  }
  std::string kept;
  for (std::size_t v = 0; v < json["bufferViews"].size(); ++v) {
    nlohmann::json& view = json["bufferViews"][v];
    if (imageViews.count(v)) {
      view["byteOffset"] = 0; // no longer read
      view["byteLength"] = 1;
      continue;
    }
    kept.resize((kept.size() + 3) / 4 * 4, '\0');
    const std::size_t offset = view.value("byteOffset", 0u);
    view["byteOffset"] = kept.size();
    kept += bin.substr(offset, view["byteLength"].get<std::size_t>());
  }
  kept.resize((kept.size() + 3) / 4 * 4, '\0');
  json["buffers"][0]["byteLength"] = kept.size();
  if (name.size() > 5 && name.substr(name.size() - 5) == ".gltf") {
    json["buffers"][0]["uri"] = name + ".bin";
    std::ofstream(folder + "/" + name + ".bin", std::ios::binary) << kept;
    std::ofstream(folder + "/" + name, std::ios::binary) << json.dump();
    return;
  }
  std::string text = json.dump();
  text.resize((text.size() + 3) / 4 * 4, ' ');
  const auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  std::ofstream(folder + "/" + name, std::ios::binary)
      << u32(0x46546C67) << u32(2) << u32(std::uint32_t(28 + text.size() + kept.size())) << u32(std::uint32_t(text.size()))
      << u32(0x4E4F534A) << text << u32(std::uint32_t(kept.size())) << u32(0x004E4942) << kept;
}

// The compacted file is measured against the input's file as a whole, so
// the bytes a decimation frees count: the duck at a quarter of its faces
// bakes its 512 x 512 texture again at 512 x 512 (against its texture bytes
// alone the bakes took 128 x 128) and still comes out smaller. The image
// files a GLB refers to count with it: the same duck with its texture beside
// the file bakes the same sizes, and so does the duck as a glTF text file
// with its buffer and its texture beside it.
TEST(CompactCommandEndToEnd, TheWholeInputFileBoundsTheBakedTextures) {
  const std::string duck = std::string(TSN_FORMAT_FIXTURES) + "/../../../shared/realdata/models/Duck.glb";
  if (!std::filesystem::exists(duck)) GTEST_SKIP() << "the real models are missing: " << duck;
  const std::string folder = makeScratchFolder("compact_whole_file");
  writeWithImageFiles(duck, folder, "beside.glb");
  writeWithImageFiles(duck, folder, "text.gltf");
  ASSERT_LT(std::filesystem::file_size(folder + "/beside.glb"), std::filesystem::file_size(duck));
  // What the glTF text file was read from, all together.
  std::uintmax_t textBytes = 0;
  for (const char* file : {"text.gltf", "text.gltf.bin", "image0.png"})
    textBytes += std::filesystem::file_size(folder + "/" + file);
  for (const std::string& input : {duck, folder + "/beside.glb", folder + "/text.gltf"}) {
    SCOPED_TRACE(input);
    const auto run = runTsnx(folder, {"-i", input, "-c", "25%", "-e", "out/c.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_FALSE(contains(run.out + run.err, "compacted from")) << run.out << run.err;
    EXPECT_LT(std::filesystem::file_size(folder + "/out/c.glb"), std::filesystem::file_size(duck));
    EXPECT_LT(std::filesystem::file_size(folder + "/out/c.glb"), textBytes);
    tsnx::testing::expectValid(folder + "/out/c.glb");
    const auto sizes = textureSizesOf(folder + "/out/c.glb");
    EXPECT_GE(sizes.size(), 1u);
    for (const auto& size : sizes) EXPECT_EQ(size, std::make_pair(std::uint64_t(512), std::uint64_t(512)));
  }
}

TEST(CompactCommandEndToEnd, InvisibleInnerBoxGoesAndTheSourceStaysBelow) {
  const std::string folder = makeScratchFolder("compact_addon_line");
  writeText(folder + "/nested.obj", boxesObj({{0, 0, 0, 2}, {0.75, 0.75, 0.75, 0.5}}));
  const auto run = runTsnx(
      folder, withSmallBakes({"-s", "rendering:imageWidth", "96", "-s", "rendering:imageHeight", "96", "-i", "nested.obj",
                              "-s", "compact:removeInvisibleGeometry", "true", "-s", "visibility:quality", "fast", "-c",
                              "100%", "--write_metrics=m", "-e", "out/r.obj", "--pop", "-e", "out/source.obj"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "Model mesh fits desired target size. Skipping decimate operation, but performing mesh "
                                "cleanup."))
      << run.out;
  EXPECT_TRUE(contains(run.out, "Removed 12 triangles from all meshes combined.")) << run.out;
  auto faces = [](const std::string& text) {
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.rfind("f ", 0) == 0;
    return n;
  };
  EXPECT_EQ(faces(readText(folder + "/out/r.obj")), 12);
  EXPECT_EQ(faces(readText(folder + "/out/source.obj")), 24); // the source below the compacted copy
  const auto metrics = nlohmann::json::parse(readText(folder + "/metrics_m.json"));
  bool found = false;
  for (const auto& node : metrics["results"]) {
    if (node["type"] != "compact_fixedTarget") continue;
    found = true;
    EXPECT_TRUE(node.contains("removedTriangles") && node["removedTriangles"] == 12) << node.dump();
  }
  EXPECT_TRUE(found) << metrics.dump();
}

// The conversion add-on's line: a decimation, then a compaction that fits
// already and only cleans up, with the invisible-geometry removal on. Two
// boxes of 1,200 grid triangles, one inside the other: every triangle the
// decimation left of the inner box goes, and the outer box stays closed.
TEST(CompactCommandEndToEnd, AddOnLineRemovesTheDecimatedInnerBox) {
  const std::string folder = makeScratchFolder("compact_addon_grid");
  writeText(folder + "/nested.obj", tsnx::testing::gridBoxesObj({tsnx::testing::gridBox(0.0, 2.0, 10),
                                                                 tsnx::testing::gridBox(0.5, 1.0, 10)}));
  const std::vector<std::string> decimation = {"-i", "nested.obj", "-s", "decimation:preserveMaterialBorders", "true",
                                               "-d", "v:50%"};
  std::vector<std::string> args = {"-s", "rendering:imageWidth", "96", "-s", "rendering:imageHeight", "96"};
  args.insert(args.end(), decimation.begin(), decimation.end());
  for (const char* a : {"-s", "compact:removeInvisibleGeometry", "true", "-s", "visibility:quality", "fast", "-c",
                        "100%", "--write_metrics=m", "-e", "out/r.obj"})
    args.push_back(a);
  const auto run = runTsnx(folder, withSmallBakes(args));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "Model mesh fits desired target size. Skipping decimate operation, but performing mesh "
                                "cleanup."))
      << run.out;

  // The decimation alone, for what it left of each box (a vertex of the
  // inner box lies strictly inside the outer one).
  std::vector<std::string> alone = decimation;
  alone.insert(alone.end(), {"-e", "out/d.obj"});
  ASSERT_EQ(runTsnx(folder, alone).exitCode, 0);
  const auto onOuterBox = [](const double* p) {
    double nearest = 1e300;
    for (int k = 0; k < 3; ++k) nearest = std::min({nearest, std::fabs(p[k]), std::fabs(p[k] - 2.0)});
    return nearest < 1e-6;
  };
  const auto split = [&](const tsntest::TriangleArrays& mesh, std::size_t& outer, std::size_t& inner) {
    outer = inner = 0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      bool all = true;
      for (std::size_t c = 0; c < 3; ++c) all = all && onOuterBox(&mesh.positions[3 * mesh.indices[t + c]]);
      (all ? outer : inner) += 1;
    }
  };
  std::size_t outer = 0, inner = 0;
  split(tsntest::parseObjTriangles(readText(folder + "/out/d.obj")), outer, inner);
  ASSERT_GT(inner, 0u);
  ASSERT_LT(outer + inner, 2400u) << "the decimation ran";

  const tsntest::TriangleArrays kept = tsntest::parseObjTriangles(readText(folder + "/out/r.obj"));
  std::size_t keptOuter = 0, keptInner = 0;
  split(kept, keptOuter, keptInner);
  EXPECT_EQ(keptInner, 0u);
  EXPECT_EQ(keptOuter, outer);
  const auto metrics = nlohmann::json::parse(readText(folder + "/metrics_m.json"));
  bool found = false;
  for (const auto& node : metrics["results"]) {
    if (node["type"] != "compact_fixedTarget") continue;
    found = true;
    EXPECT_EQ(node.value("removedTriangles", -1), int(inner)) << node.dump();
  }
  EXPECT_TRUE(found) << metrics.dump();

  // Closed: every edge of the kept surface is shared by two triangles.
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
  for (std::size_t t = 0; t + 2 < kept.indices.size(); t += 3)
    for (std::size_t c = 0; c < 3; ++c) {
      const std::uint32_t a = kept.indices[t + c], b = kept.indices[t + (c + 1) % 3];
      ++edges[{std::min(a, b), std::max(a, b)}];
    }
  std::size_t open = 0;
  for (const auto& [edge, count] : edges) open += count != 2;
  EXPECT_EQ(open, 0u) << "edges not shared by two triangles";
}

TEST(CompactCommandEndToEnd, TexturedModelGetsAtlasesPerMode) {
  const std::string folder = makeScratchFolder("compact_atlases");
  const std::string armchair = kCorpus + "armchair.glb";
  const auto plain = runTsnx(folder, {"-i", armchair, "--write_metrics=p", "-e", "out/plain.glb"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const auto source = glbJson(folder + "/out/plain.glb");
  std::size_t sourceFaces = 0;
  for (const auto& mesh : source["meshes"])
    for (const auto& primitive : mesh["primitives"]) sourceFaces += source["accessors"][int(primitive["indices"])]["count"].get<std::size_t>() / 3;
  // The blended leather gets its own alpha atlas; the other materials share the common one.
  const auto run = runTsnx(folder, withSmallBakes({"-i", armchair, "-s", "compact:atlasingMode", "separateAlpha", "-c",
                                                   "f:50%", "-e", "out/a.glb"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "Decimating meshes.")) << run.out;
  const auto out = glbJson(folder + "/out/a.glb");
  std::size_t faces = 0;
  for (const auto& mesh : out["meshes"])
    for (const auto& primitive : mesh["primitives"]) faces += out["accessors"][int(primitive["indices"])]["count"].get<std::size_t>() / 3;
  EXPECT_LE(faces, sourceFaces / 2 + 1);
  ASSERT_EQ(out["materials"].size(), 2u) << out["materials"].dump();
  int blended = 0;
  for (const auto& material : out["materials"]) blended += material.value("alphaMode", "OPAQUE") == "BLEND";
  EXPECT_EQ(blended, 1) << out["materials"].dump();
  for (const auto& image : out["images"]) EXPECT_TRUE(image.contains("bufferView"));
}

// An n x n quad grid over the unit square with a little relief.
std::string gridObj(int n) {
  std::ostringstream obj;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      obj << "v " << double(x) / n << " " << double(y) / n << " " << ((x * 7 + y * 3) % 5) / 50.0 << "\n";
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 1, d = c + 1;
      obj << "f " << a << " " << b << " " << d << "\nf " << a << " " << d << " " << c << "\n";
    }
  return obj.str();
}

TEST(CompactCommandEndToEnd, GeometryOnlyMegabyteTargets) {
  const std::string folder = makeScratchFolder("compact_megabytes");
  writeText(folder + "/grid.obj", gridObj(100)); // 20,000 triangles, about 240 KB as GLB
  for (const char* target : {"0.2mb", "0.1MB"}) {
    const auto run =
        runTsnx(folder, {"-s", "baking:generateNormal", "false", "-i", "grid.obj", "-c", target, "-e", "out/g.glb"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const double limit = std::stod(target) * 1048576.0;
    const auto size = double(std::filesystem::file_size(folder + "/out/g.glb"));
    EXPECT_LE(size, limit) << target;
    EXPECT_GT(size, 0.5 * limit) << target; // not shrunk far below what was asked
    EXPECT_LE(occurrences(run.out, "Restarting compression because result was too"), 13u) << run.out;
    EXPECT_FALSE(contains(run.out + run.err, "Could not reach the target size")) << run.out << run.err;
    const auto json = glbJson(folder + "/out/g.glb");
    EXPECT_FALSE(json.contains("images")) << target; // no atlas without textures and a generated normal map
  }
  // A target the model already fits.
  const auto run = runTsnx(folder, {"-i", "grid.obj", "-c", "40mb", "-e", "out/fit.glb"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "Model fits desired size (")) << run.out;
  EXPECT_TRUE(contains(run.out, " mb / 40 mb)")) << run.out;
  EXPECT_TRUE(contains(run.out, "No compact operation necessary, skipping.")) << run.out;
}

TEST(CompactCommandEndToEnd, ProgressLinesRiseThroughThePhases) {
  const std::string folder = makeScratchFolder("compact_progress");
  writeText(folder + "/grid.obj", gridObj(20));
  const auto run = runTsnx(folder, withSmallBakes({"-s", "general:progressStream", "stdout", "-i", "grid.obj", "-c",
                                                   "f:10%", "-e", "out/x.obj"}));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::size_t start = run.out.find("execute \"compact\"");
  ASSERT_NE(start, std::string::npos) << run.out;
  std::vector<double> values;
  for (std::size_t at = run.out.find("update \"", start); at != std::string::npos; at = run.out.find("update \"", at + 1))
    values.push_back(std::stod(run.out.substr(at + 8)));
  ASSERT_FALSE(values.empty());
  for (std::size_t i = 1; i < values.size(); ++i) EXPECT_GT(values[i], values[i - 1]);
  for (double phaseEnd : {33.0, 66.0, 80.0, 100.0})
    EXPECT_NE(std::find(values.begin(), values.end(), phaseEnd), values.end()) << phaseEnd;
  EXPECT_NE(run.out.find("clocked \"", start), std::string::npos);
}

} // namespace
