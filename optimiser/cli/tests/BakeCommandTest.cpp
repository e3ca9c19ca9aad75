// The bake-maps command through the tsnx program: a decimated, unwrapped
// copy of a textured model gets a baked base colour and normal map.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "asset/Asset.h"
#include "base/TextureView.h"
#include "cli/AtlasCommands.h"
#include "mesh/Mesh.h"
#include "texture/TextureImage.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::testing::makeScratchFolder;
using tsnx::testing::runTsnx;

using tsnx::test::contains;

std::string fixture() { return std::string(TSN_FORMAT_FIXTURES) + "/gltf/tests/data/helmet.glb"; }

TEST(BakeCommandEndToEnd, DecimatedUnwrappedCopyGetsBakedTextures) {
  const std::string folder = makeScratchFolder("bake_e2e");
  // The duplicate leaves the loaded helmet as the source while -d and -u change the copy, so -b
  // has both a source and a target. The .gltf output is what makes the images readable as separate
  // files in the out folder below.
  const auto result = runTsnx(folder, {"-s", "baking:baseColorMapResolution", "64", "-s",
                                       "baking:normalMapResolution", "64", "-i", fixture(), "--duplicate", "-d",
                                       "f:50%", "-u", "-b", "-e", "out/b.gltf"});
  ASSERT_EQ(result.exitCode, 0) << (result.out + result.err);
  EXPECT_TRUE(contains((result.out + result.err), "Baking textures for current mesh, using data from previously loaded mesh."))
      << (result.out + result.err);
  EXPECT_TRUE(contains((result.out + result.err), "Baking 1 mesh.")) << (result.out + result.err);

  // Every written image is 64 x 64, and at least one has more than a few distinct colours.
  std::vector<std::string> images;
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/out")) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".png" || ext == ".jpg") images.push_back(entry.path().string());
  }
  // One image each for the base colour and the normal map at least; the check also keeps the loop
  // below from passing on an empty list.
  ASSERT_GE(images.size(), 2u) << (result.out + result.err);
  std::size_t mostColours = 0;
  for (const std::string& path : images) {
    tsnx::TextureImage image(path, false);
    ASSERT_TRUE(image.load()) << path;
    const tsn::TextureView& view = image.image();
    EXPECT_EQ(view.width, 64u) << path;
    EXPECT_EQ(view.height, 64u) << path;
    const std::size_t channels = std::size_t(image.numChannels());
    const auto* bytes = static_cast<const std::uint8_t*>(view.data);
    std::vector<std::uint32_t> colours;
    // The first three channels of a texel are packed into one integer, so (10, 20, 30) becomes
    // 0x0A141E. A fourth channel is left out, so texels that differ only in alpha count as one
    // colour.
    for (std::size_t t = 0; t < view.width * view.height; ++t) {
      std::uint32_t c = 0;
      for (std::size_t k = 0; k < std::min<std::size_t>(channels, 3); ++k) c = (c << 8) | bytes[t * channels + k];
      colours.push_back(c);
    }
    std::sort(colours.begin(), colours.end());
    // unique only drops equal neighbours, which is why the sort has to come first.
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    mostColours = std::max(mostColours, colours.size());
  }
  // The largest count over the images is tested, so one of the maps may be nearly flat as long as
  // another one carries detail.
  EXPECT_GT(mostColours, 16u);
}

// With a single asset loaded the bake has no source, and the program must end with exit code 1 and
// not merely print the message.
TEST(BakeCommandEndToEnd, NeedsTwoAssets) {
  const std::string folder = makeScratchFolder("bake_one");
  const auto result = runTsnx(folder, {"-i", fixture(), "-b"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(contains((result.out + result.err), "There must be at least two meshes for transferring attributes."))
      << (result.out + result.err);
}

TEST(VertexOcclusionCommandEndToEnd, SampleCountIsClampedAndAnEmptyStackRefused) {
  const std::string folder = makeScratchFolder("vertex_ao");
  const struct {
    const char* samples;
    const char* used;
  } rows[] = {{"0", "1"}, {"5000", "1024"}};
  // The log names both numbers: the setting as it was typed and the count really used. A setting
  // of 0 must be raised to 1 and 5000 lowered to 1024, both with exit code 0.
  for (const auto& row : rows) {
    const auto result =
        runTsnx(folder, {"-s", "ao:vertexSamples", row.samples, "-i", fixture(), "--colorize_vertex_ao", "-e",
                         "out/ao.glb"});
    const std::string text = result.out + result.err;
    EXPECT_EQ(result.exitCode, 0) << text;
    EXPECT_TRUE(contains(text, std::string("(current setting: \"") + row.samples + "\").")) << text;
    EXPECT_TRUE(contains(text, std::string("(") + row.used + " samples/vertex).")) << text;
  }
  // No -i comes before the command, so it meets an empty stack and must fail.
  const auto empty = runTsnx(folder, {"--colorize_vertex_ao"});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_TRUE(contains(empty.out + empty.err, "There is no model to generate ambient occlusion."));
}

// The command writes 1 - occlusion into red, green and blue; the alpha of
// colours a mesh already had stays, colours it adds are opaque. A lone flat
// quad occludes nothing: every colour becomes white.
TEST(VertexOcclusionCommandTest, ExistingAlphasStayAddedColoursAreOpaqueAndMeshesWithoutTrianglesAreLeftAlone) {
  // The stack is global to the process, so it is emptied before the test, and again after the
  // command, to keep assets from leaking between tests.
  tsnx::assetStack.clear();
  auto asset = std::make_shared<tsnx::Asset>();
  // The coloured mesh goes in first, so mesh 0 is the one whose alpha of 0.25 must survive and
  // mesh 1 the one that gets new colours.
  for (bool coloured : {true, false}) {
    auto mesh = std::make_shared<tsnx::Mesh>();
    *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    mesh->indices = tsn::UIntVector{0, 1, 2, 0, 2, 3};
    if (coloured)
      for (int v = 0; v < 4; ++v)
        for (double c : {0.2, 0.3, 0.4, 0.25}) mesh->colors.push_back(c);
    asset->meshes.push_back(mesh);
  }
  // A mesh without triangles is left alone: no colours, no normals.
  auto points = std::make_shared<tsnx::Mesh>();
  *points->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0};
  asset->meshes.push_back(points);
  tsnx::assetStack.push_back(asset);
  tsnx::VertexColorAmbientOcclusionCommand command;
  tsn::Metrics metrics;
  ::testing::internal::CaptureStdout();
  const bool ok = command.execute(metrics).ok();
  const std::string out = ::testing::internal::GetCapturedStdout();
  // This and the end of the capture come before the first ASSERT, because a failing ASSERT leaves
  // the function at once. The local pointer keeps the meshes alive for the checks.
  tsnx::assetStack.clear();
  ASSERT_TRUE(ok) << out;
  for (std::size_t m = 0; m < 2; ++m) {
    const tsn::DoubleVector& colours = asset->meshes[m]->colors;
    // Four vertices with four values each give 16, for kept and added colours alike.
    ASSERT_EQ(colours.size(), 16u) << m;
    for (std::size_t v = 0; v < 4; ++v) {
      for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(colours[4 * v + k], 1.0, 1e-9) << m << " " << v;
      // Alpha is compared exactly, unlike the computed channels: 0.25 and 1.0 are exact doubles
      // and must come through without any arithmetic error.
      EXPECT_EQ(colours[4 * v + 3], m == 0 ? 0.25 : 1.0) << m << " " << v;
    }
  }
  EXPECT_TRUE(points->colors.empty());
  EXPECT_TRUE(points->normals.empty());
}

} // namespace
