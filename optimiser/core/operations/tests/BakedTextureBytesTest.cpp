// The baked textures of a compaction fit the bytes of the input: against the
// input's texture bytes, a noisy atlas that encodes to more than the budget
// is scaled down until the writer's estimate fits, a kept texture beside it
// counts against the budget, and an atlas within the budget stays as it is.
// Against the input's whole file, the bake takes the largest size at which
// the file the writer would store fits, and never less than the smallest
// useful size (half its side for a bake below it), which a bound too small
// for it leaves it at.
#include "operations/BakedTextureBytes.h"

#include "GltfTestAssets.h"

#include "asset/Asset.h"
#include "gltf/GltfExport.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "texture/ImageOps.h"
#include "texture/Texture.h"

#include <gtest/gtest.h>


namespace {

std::shared_ptr<tsnx::Texture> noise(std::uint64_t side, std::uint32_t seed) {
    auto image = std::make_shared<tsnx::TextureImage>(side, side, tsnx::TextureImage::RGB8,
                                                      tsnx::TextureImage::kFormatMask);
    auto* pixels = static_cast<std::uint8_t*>(image->imageNoLoad().data);
    for (std::uint64_t i = 0; i < side * side * 3; ++i)
        pixels[i] = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    return std::make_shared<tsnx::Texture>(image, tsnx::TextureSampler{});
}

// One quad per texture, each with a material whose base colour it is.
tsnx::Asset texturedCubes(const std::vector<std::shared_ptr<tsnx::Texture>>& textures) {
    tsnx::Asset asset;
    for (std::size_t i = 0; i < textures.size(); ++i) {
        auto mesh = tsnx::test::quadMesh();
        mesh->materialIndex = std::int32_t(asset.materials.size()); // after the asset's own
        asset.meshes.push_back(mesh);
        auto material = std::make_shared<tsnx::Material>();
        material->setTexture(tsnx::BaseColor, textures[i], 0, tsnx::TextureTransform());
        asset.materials.push_back(material);
        tsnx::Node node;
        node.meshIndex = std::int32_t(i);
        asset.root.children.push_back(node);
    }
    return asset;
}

TEST(BakedTextureBytes, BakesShrinkUntilTheWriterStoresNoMoreThanTheInput) {
    struct Case {
        const char* what;
        bool withKept;      // a second, kept (not baked) texture beside the bake
        double budgetShare; // of the bake's own estimate
        bool shrinks;
    };
    const Case cases[] = {
        {"a bake above its budget", false, 0.3, true},
        {"a bake and a kept texture above the budget", true, 0.6, true},
        {"a bake within its budget", false, 1.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bake = noise(256, 1);
        std::vector<std::shared_ptr<tsnx::Texture>> textures{bake};
        if (c.withKept) textures.push_back(noise(64, 2));
        tsnx::Asset output = texturedCubes(textures);
        tsnx::TextureSizeMap sizes;
        const std::uint64_t before = tsnx::estimateTextureExportSizes(output, sizes);
        ASSERT_GT(sizes[bake], 0u);
        const std::uint64_t budget = std::uint64_t(double(before) * c.budgetShare);
        tsnx::BakedTextureBound bound;
        bound.textureBytes = budget;
        tsnx::boundBakedTextureBytes(bound, output, {{bake}}, 0);
        const auto after = output.materials[output.meshes[0]->materialIndex]->getTexture(tsnx::BaseColor);
        ASSERT_TRUE(after);
        EXPECT_EQ(after != bake, c.shrinks);
        EXPECT_LE(tsnx::estimateTextureExportSize(output), std::max(budget, before));
        if (c.shrinks) {
            EXPECT_LE(tsnx::estimateTextureExportSize(output), budget);
            EXPECT_LT(after->image->width(), 256u);
        }
        // A kept texture is never scaled.
        if (c.withKept)
            EXPECT_EQ(output.materials[output.meshes[1]->materialIndex]->getTexture(tsnx::BaseColor), textures[1]);
    }
}

TEST(BakedTextureBytes, AgainstTheInputFileTheBakeTakesTheLargestSizeThatFits) {
    const auto bake = noise(256, 3);
    const tsnx::Asset original = texturedCubes({bake});
    const tsnx::GeoCompressionOptions plain;
    const std::uint64_t full = tsnx::measureGlbFile(original, false, plain);
    tsnx::TextureSizeMap sizes;
    tsnx::estimateTextureExportSizes(original, sizes);
    ASSERT_GT(full, sizes[bake]);

    // A file bound the output meets already leaves the bake as it is.
    tsnx::Asset fits;
    fits.deepCopy(original);
    tsnx::BakedTextureBound bound;
    bound.fileBytes = full;
    tsnx::boundBakedTextureBytes(bound, fits, {{bake}}, 0);
    EXPECT_EQ(fits.materials[fits.meshes[0]->materialIndex]->getTexture(tsnx::BaseColor), bake);

    // Half the bake's bytes over: the largest square that fits, one pixel
    // more does not.
    tsnx::Asset output;
    output.deepCopy(original);
    bound.fileBytes = full - sizes[bake] / 2;
    tsnx::boundBakedTextureBytes(bound, output, {{bake}}, 0);
    const auto after = output.materials[output.meshes[0]->materialIndex]->getTexture(tsnx::BaseColor);
    ASSERT_TRUE(after && after->image);
    const std::uint64_t side = after->image->width();
    EXPECT_EQ(after->image->height(), side);
    EXPECT_LT(side, 256u);
    EXPECT_GE(side, tsnx::kSmallestUsefulBakeSide);
    EXPECT_LE(tsnx::measureGlbFile(output, false, plain), bound.fileBytes);
    EXPECT_FALSE(output.compactionGrowthReported);
    output.replaceTextures({{after, tsnx::ImageOps::resizeTexture(bake, side + 1, side + 1)}});
    EXPECT_GT(tsnx::measureGlbFile(output, false, plain), bound.fileBytes);
}

// In a power-of-two mode the sizes tried are powers of two no larger than
// the side searched: rounded up, the smallest useful size of a bake that is
// a power of two already doubled, and a bake of it could not shrink at all.
TEST(BakedTextureBytes, ABoundBelowTheSmallestUsefulSizeKeepsThatSizeAndSaysSo) {
    struct Case {
        const char* what;
        std::uint64_t side;     // of the bake
        std::int32_t powerOfTwo;
        std::uint64_t expected; // after the bound
    };
    const Case cases[] = {
        {"a large bake stops at the smallest useful size", 256, tsnx::ImageOps::PowerOfTwoNone,
         tsnx::kSmallestUsefulBakeSide},
        {"and so in the rounding-up mode", 256, tsnx::ImageOps::PowerOfTwoCeil, tsnx::kSmallestUsefulBakeSide},
        {"a bake already below it halves", 32, tsnx::ImageOps::PowerOfTwoNone, 16},
        {"and so in the rounding-up mode", 32, tsnx::ImageOps::PowerOfTwoCeil, 16},
        {"an odd side halves upwards", 45, tsnx::ImageOps::PowerOfTwoNone, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bake = noise(c.side, 4);
        tsnx::Asset output = texturedCubes({bake});
        tsnx::BakedTextureBound bound;
        bound.fileBytes = 100; // less than any GLB with an image
        tsnx::boundBakedTextureBytes(bound, output, {{bake}}, c.powerOfTwo);
        const auto after = output.materials[output.meshes[0]->materialIndex]->getTexture(tsnx::BaseColor);
        ASSERT_TRUE(after && after->image);
        EXPECT_EQ(after->image->width(), c.expected);
        EXPECT_EQ(after->image->height(), c.expected);
        EXPECT_TRUE(output.compactionGrowthReported);
    }
}

} // namespace
