// A compaction does not grow a file for nothing: a model without textures
// or vertex colours gets no baked texture, a baked texture holds no more
// pixels than the source textures it replaces, and a single-material model
// that needs no decimation keeps its own texture and UVs. On bundled
// fixtures and on the real duck beside the repository (skipped when absent).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "SmallBakes.h"
#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"

namespace {

namespace fs = std::filesystem;
using tsnx::testing::glbJson;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readGlb;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

const std::string kSizeFixtures = TSN_FORMAT_FIXTURES;
const std::string kSizeRealModels = kSizeFixtures + "/../../../shared/realdata/models";

// Pixels of the distinct images each material slot uses, over the asset.
std::map<int, std::map<const tsnx::TextureImage*, double>> slotImagesOf(tsnx::Asset& asset) {
  std::map<int, std::map<const tsnx::TextureImage*, double>> images;
  for (const auto& material : asset.materials)
    for (int slot = 0; slot < tsnx::kAttributeSlotCount; ++slot)
      if (const auto texture = material->getTexture(tsnx::AttributeSlot(slot)); texture && texture->image)
        images[slot][texture->image.get()] = double(texture->image->width()) * double(texture->image->height());
  return images;
}

std::map<int, double> slotPixelsOf(tsnx::Asset& asset) {
  std::map<int, double> pixels;
  for (const auto& [slot, list] : slotImagesOf(asset))
    for (const auto& [image, count] : list) pixels[slot] += count;
  return pixels;
}

// A textured n x n grid with one material whose base colour is the
// armchair's 64 x 32 PNG.
void writeTexturedSizeGrid(const std::string& folder, int n) {
  std::ostringstream obj;
  obj << "mtllib grid.mtl\nusemtl painted\n";
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      obj << "v " << double(x) / n << " " << double(y) / n << " " << ((x * 7 + y * 3) % 5) / 50.0 << "\nvt "
          << double(x) / n << " " << double(y) / n << "\n";
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 1, d = c + 1;
      obj << "f " << a << "/" << a << " " << b << "/" << b << " " << d << "/" << d << "\nf " << a << "/" << a << " "
          << d << "/" << d << " " << c << "/" << c << "\n";
    }
  writeText(folder + "/grid.obj", obj.str());
  writeText(folder + "/grid.mtl", "newmtl painted\nKd 1 1 1\nmap_Kd chair_basecolor.png\n");
  fs::copy_file(kSizeFixtures + "/obj/tests/data/chair_basecolor.png", folder + "/chair_basecolor.png",
                fs::copy_options::overwrite_existing);
}

TEST(CompactFileSizeEndToEnd, BakesAddNoBytesForNothing) {
  const std::string folder = makeScratchFolder("compact_file_size");
  writeTexturedSizeGrid(folder, 12);
  const std::string corpus = kSizeFixtures + "/gltf/fuzz/corpus/";
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> target; // the compact argument, none for the default
    bool images;                     // whether the output holds any image
    bool keepsSource;                // the source's own texture and UVs, no atlas
  };
  const Case cases[] = {
      // No texture, no vertex colours: nothing to bake, decimated or not.
      {"untextured decimated", corpus + "bracket.glb", {"f:50%"}, false, false},
      {"untextured default", corpus + "bracket.glb", {}, false, false},
      // Three materials merged into atlases no larger than their textures.
      {"three materials decimated", corpus + "armchair.glb", {"f:50%"}, true, false},
      {"three materials default", corpus + "armchair.glb", {}, true, false},
      // One material, no decimation: the atlas would be its texture again.
      {"one material default", folder + "/grid.obj", {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"-i", c.input, "-c"};
    args.insert(args.end(), c.target.begin(), c.target.end());
    args.insert(args.end(), {"-e", "out/c.glb"});
    const auto run = runTsnx(folder, c.target.empty() ? args : tsnx::testing::withSmallBakes(args));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const auto plain = runTsnx(folder, {"-i", c.input, "-e", "out/plain.glb"});
    ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    tsnx::testing::expectValid(folder + "/out/c.glb");
    EXPECT_EQ(glbJson(folder + "/out/c.glb").contains("images"), c.images);

    tsnx::Asset source = readGlb(folder + "/out/plain.glb");
    tsnx::Asset compacted = readGlb(folder + "/out/c.glb");
    // Each baked texture holds no more pixels than the source textures of
    // its slot together, or than the largest source texture where the
    // source has none of that slot.
    const std::map<int, double> before = slotPixelsOf(source);
    double largest = 0;
    for (const auto& [slot, images] : slotImagesOf(source))
      for (const auto& [image, pixels] : images) largest = std::max(largest, pixels);
    for (const auto& [slot, images] : slotImagesOf(compacted))
      for (const auto& [image, pixels] : images) {
        const auto it = before.find(slot);
        EXPECT_LE(pixels, it != before.end() ? it->second : largest) << "slot " << slot;
      }
    if (c.keepsSource) {
      EXPECT_EQ(slotPixelsOf(compacted), before);
      ASSERT_EQ(compacted.meshes.size(), 1u);
      ASSERT_EQ(source.meshes.size(), 1u);
      EXPECT_EQ(compacted.meshes[0]->vertexCount(), source.meshes[0]->vertexCount());
      EXPECT_LE(fs::file_size(folder + "/out/c.glb"), fs::file_size(folder + "/out/plain.glb"));
    }
  }
}

// The duck as its authors published it: one material and one texture,
// 4,212 triangles, below the default target; its compaction is no larger
// than the file.
TEST(CompactFileSizeEndToEnd, RealDuckDoesNotGrow) {
  const std::string duck = kSizeRealModels + "/Duck.glb";
  if (!fs::exists(duck)) GTEST_SKIP() << "the real models are missing: " << duck;
  const std::string folder = makeScratchFolder("compact_duck");
  const auto run = runTsnx(folder, {"-i", duck, "-c", "-e", "out/duck.glb"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  tsnx::testing::expectValid(folder + "/out/duck.glb");
  EXPECT_LE(fs::file_size(folder + "/out/duck.glb"), fs::file_size(duck));
  tsnx::Asset asset = readGlb(folder + "/out/duck.glb");
  ASSERT_EQ(asset.meshes.size(), 1u);
  EXPECT_EQ(asset.meshes[0]->indices.size(), 3u * 4212u);
  EXPECT_EQ(slotPixelsOf(asset), (std::map<int, double>{{tsnx::BaseColor, 512.0 * 512.0}}));
}

} // namespace
