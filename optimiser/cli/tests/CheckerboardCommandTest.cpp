// The checker texture command: the generated image, the binding into every
// material, and tsnx runs on textured and UV-less fixtures.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "asset/Asset.h"
#include "cli/CheckerboardCommand.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "texture/Texture.h"
#include "texture/TextureImage.h"
#include "testsupport/TextContains.h"
#include "FormatFixtures.h"
#include "GlbFiles.h"
#include "GltfValidator.h"

namespace {

namespace fs = std::filesystem;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::runTsnx;

using tsnx::testing::kFormats;

using tsnx::test::contains;

TEST(CheckerboardImageTest, SquaresAlternateFromALightCorner) {
  auto image = tsnx::makeCheckerboardImage(1024, 1024, 8, {178, 178, 178}, {89, 89, 89});
  auto& pixels = image->imageNoLoad();
  ASSERT_EQ(pixels.width, 1024u);
  ASSERT_EQ(pixels.height, 1024u);
  EXPECT_EQ(image->pixelFormat(), tsnx::TextureImage::RGB8);
  const auto* bytes = static_cast<const std::uint8_t*>(pixels.data);
  struct Case {
    int x, y, value;
  };
  // A pixel is light when x / 8 + y / 8, in whole squares, is even. (1023, 1023) lies in square
  // (127, 127), sum 254, so it is light; (1016, 1015) lies in square (127, 126), sum 253, so it is
  // dark. The pairs 7 and 8, 15 and 16 stand on either side of a square's edge.
  const Case cases[] = {{0, 0, 178},   {7, 7, 178},     {8, 0, 89},      {0, 8, 89},
                        {8, 8, 178},   {15, 0, 89},     {16, 0, 178},    {1023, 1023, 178}, {1016, 1015, 89}};
  for (const Case& c : cases) {
    // Rows are tightly packed, three bytes a pixel: (0, 8) starts at byte 3 * 8 * 1024 = 24576.
    const std::uint8_t* pixel = bytes + 3 * (std::size_t(c.y) * 1024 + c.x);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(pixel[k], c.value) << c.x << "," << c.y;
  }
}

// The asset stack is global, so what one test leaves on it would reach the next. Clearing in the
// destructor as well covers a failed ASSERT, which returns from the test early.
struct StackScope {
  StackScope() { tsnx::assetStack.clear(); }
  ~StackScope() { tsnx::assetStack.clear(); }
};

TEST(CheckerboardCommandTest, EveryMaterialSharesOneTextureAndOneWarning) {
  StackScope scope;
  auto asset = std::make_shared<tsnx::Asset>();
  auto mesh = std::make_shared<tsnx::Mesh>();
  // The mesh needs a UV set: without one the command reports that no texture can be added.
  mesh->addUVSet();
  mesh->materialIndex = 5; // out of range: shows the default material
  asset->meshes.push_back(mesh);
  for (int i = 0; i < 3; ++i) asset->addMaterial(std::make_shared<tsnx::Material>());
  // One material of three starts with a base colour texture, so the run has a texture to replace
  // as well as empty slots to fill.
  auto old = std::make_shared<tsnx::Texture>(4, 4, tsnx::TextureImage::RGB8);
  asset->materials[1]->setTexture(tsnx::BaseColor, old, 0, tsnx::TextureTransform{});
  tsnx::assetStack.push_back(asset);

  tsnx::GenerateCheckerboardTextureCommand command;
  tsn::Metrics metrics;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const bool ok = command.execute(metrics).ok();
  // Both captures end here, before the first ASSERT, so that a failure cannot leave the streams
  // redirected. The streams are joined because the test does not care which of them carries the
  // warning.
  const std::string err = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ok) << err;
  const std::string warning = "Model already has an albedo texture, will be replaced by checkerboard texture.";
  EXPECT_TRUE(contains(err, warning)) << err;
  // The first and last occurrence coincide, so the warning was printed once. Two failed searches
  // would compare equal too, which is why its presence is checked first.
  EXPECT_EQ(err.find(warning), err.rfind(warning)) << err;

  // The default material, which the mesh shows, has it too.
  const auto texture = asset->getMaterial(mesh->materialIndex).getTexture(tsnx::BaseColor);
  ASSERT_TRUE(texture);
  EXPECT_NE(texture, old);
  // The comparison is between pointers: the materials must share one texture object, and equal
  // copies would not pass.
  for (const auto& material : asset->materials) EXPECT_EQ(material->getTexture(tsnx::BaseColor), texture);
  // 10497 is glTF's REPEAT, needed for UVs outside 0 to 1 to keep showing squares.
  EXPECT_EQ(texture->sampler.wrapS, 10497);
  EXPECT_EQ(texture->sampler.wrapT, 10497);
  EXPECT_EQ(texture->sampler.magFilter, -1);
}

TEST(CheckerboardCommandEndToEnd, TexturedUvlessAndEmptyStacks) {
  const std::string folder = makeScratchFolder("checker");
  // The fixtures are copied in so that tsnx, which runs inside the scratch folder, can name them
  // by relative paths.
  fs::copy_file(kFormats + "/gltf/tests/data/helmet.glb", folder + "/helmet.glb");
  fs::copy_file(kFormats + "/stl/tests/data/bracket_bin.stl", folder + "/bracket_bin.stl");
  auto result = runTsnx(folder, {"-i", "helmet.glb", "--set_checker_texture", "-e", "out/ch.glb"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(contains(result.out, "Generating checker board texture.")) << result.out;
  ASSERT_TRUE(fs::exists(folder + "/out/ch.glb"));
  tsnx::testing::expectValid(folder + "/out/ch.glb");
  // The written file: every material's base colour reads one texture of one
  // 1024 x 1024 image, repeated in both directions.
  const nlohmann::json json = tsnx::testing::glbJson(folder + "/out/ch.glb");
  ASSERT_FALSE(json["materials"].empty());
  // A set drops repeated indices, so a size of one means that the materials all point at the same
  // texture.
  std::set<int> textures;
  for (const auto& material : json["materials"]) {
    ASSERT_TRUE(material["pbrMetallicRoughness"].contains("baseColorTexture")) << material.dump();
    textures.insert(material["pbrMetallicRoughness"]["baseColorTexture"]["index"].get<int>());
  }
  ASSERT_EQ(textures.size(), 1u);
  const nlohmann::json& texture = json["textures"][*textures.begin()];
  const nlohmann::json& sampler = json["samplers"][texture.value("sampler", 0)];
  // glTF takes REPEAT for a wrap mode left out of the sampler, hence the same number as the
  // fallback.
  EXPECT_EQ(sampler.value("wrapS", 10497), 10497);
  EXPECT_EQ(sampler.value("wrapT", 10497), 10497);
  // The JSON does not give the pixel size of an image, so the file is read back as an asset for
  // the last checks.
  const tsnx::Asset written = tsnx::testing::readGlb(folder + "/out/ch.glb");
  ASSERT_FALSE(written.materials.empty());
  const auto checker = written.materials[0]->getTexture(tsnx::BaseColor);
  ASSERT_TRUE(checker);
  EXPECT_EQ(checker->image->width(), 1024u);
  EXPECT_EQ(checker->image->height(), 1024u);
  // A mesh without UVs gets a message but is no failure: the exit code stays 0. With nothing on
  // the stack, as in the run after it, the exit code is 1.
  result = runTsnx(folder, {"-i", "bracket_bin.stl", "--set_checker_texture"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(contains(result.out + result.err, "The asset has no UVs, no texture can be added.")) << result.out;
  result = runTsnx(folder, {"--set_checker_texture"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(contains(result.err, "There is no asset on the stack, no texture can be added.")) << result.err;
}

} // namespace
