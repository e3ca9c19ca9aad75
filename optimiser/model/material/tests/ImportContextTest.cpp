/*
 * Loads textures by name through one import context and checks that a repeated load returns the
 * same texture, while failed loads are recorded in the context.
 */
#include "material/ImportContext.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <filesystem>

namespace tsnx {
namespace {

namespace fs = std::filesystem;

TEST(ImportContext, LoadTextureSharesImagesAndRecordsFailures) {
    const tsnx::test::ScratchDirectory scratch("import_context_load");
    const fs::path folder = scratch.path();
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Alpha 255 makes the texel opaque; the four-channel file is then expected back as RGB8.
    const std::vector<std::uint8_t> opaque{1, 2, 3, 255};
    ASSERT_TRUE(stbi_write_png((folder / "wood.png").c_str(), 1, 1, 4, opaque.data(), 4));

    // The base directory is put in front of the name as it is.
    ImportContext context(folder.string() + "/");
    auto first = ImportContext::loadTexture("wood.png", context, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->image->imageNoLoad().format, TextureImage::RGB8);
    EXPECT_EQ(first->sampler.wrapS, 10497);
    EXPECT_EQ(first->sampler.minFilter, -1);
    EXPECT_EQ(ImportContext::loadTexture("wood.png", context, true), first);
    EXPECT_EQ(context.imagesByPath.size(), 1u);
    // The cache key is the base directory joined to the name, hence the trailing slash given to
    // the context.
    EXPECT_EQ(context.imagesByPath.count(folder.string() + "/wood.png"), 1u);

    // An empty name fails without being recorded as missing.
    EXPECT_FALSE(ImportContext::loadTexture("", context, false));
    EXPECT_TRUE(context.missingImages.empty());
    // Failures are not merged: the second attempt adds a second entry for the same path.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_FALSE(ImportContext::loadTexture("none.png", context, false));
        ASSERT_EQ(context.missingImages.size(), std::size_t(attempt));
        EXPECT_EQ(context.missingImages.back().uri, folder.string() + "/none.png");
        EXPECT_EQ(context.missingImages.back().index, -1);
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace tsnx
