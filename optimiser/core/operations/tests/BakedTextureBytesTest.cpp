// The baked textures of a compaction take no more bytes than the input's:
// a noisy atlas that encodes to more bytes than the budget is scaled down
// until the writer's estimate fits, a kept texture beside it counts against
// the budget, and an atlas within the budget stays as it is.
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
        tsnx::boundBakedTextureBytes(budget, output, {{bake}}, 0);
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

} // namespace
