/*
 * Runs the asset-wide material operations on small hand-built assets: making materials opaque,
 * baking alpha masks into pixels, measuring textured area, and copying materials and stripping
 * their textures. Materials refer to textures, and textures to images, through shared pointers.
 * The checks therefore look at object identity as well as values: what was shared should stay
 * shared, and a change to a copy must not reach the original.
 */
#include "asset/Asset.h"
#include "asset/tests/AssetTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tsnx {
namespace {

// Makes a one-row image with a pixel per given alpha. Colours encode the position, 10 * p + c, so
// pixel 1 holds 10, 11, 12 and a moved or dropped pixel shows up in the comparison.
std::shared_ptr<Texture> rgbaTexture(std::initializer_list<std::uint8_t> alphas) {
    auto texture = std::make_shared<Texture>(alphas.size(), 1, TextureImage::RGBA8);
    auto* pixels = static_cast<std::uint8_t*>(texture->image->imageNoLoad().data);
    std::size_t p = 0;
    for (std::uint8_t alpha : alphas) {
        for (int c = 0; c < 3; ++c) pixels[4 * p + std::size_t(c)] = std::uint8_t(10 * p + std::size_t(c));
        pixels[4 * p + 3] = alpha;
        ++p;
    }
    return texture;
}

TEST(MaterialTransforms, OpaqueMaterialsLoseAlphaTexturesOnlyWhereTransparent) {
    Asset asset;
    auto rgb = std::make_shared<Texture>(2, 2, TextureImage::RGB8);
    // The single alpha of 128 is what makes this texture count as transparent.
    auto halfTransparent = rgbaTexture({255, 128});
    auto first = std::make_shared<Material>();
    first->alphaMode = Material::Blend;
    first->setValue(BaseColor, {1, 1, 1, 0.5});
    first->setTexture(BaseColor, halfTransparent, 0, TextureTransform{});
    auto second = std::make_shared<Material>();
    second->setTexture(BaseColor, rgb, 0, TextureTransform{});
    // The second material is opaque from the start, yet its emissive slot uses the same
    // transparent texture. It has to receive the same replacement object as the first material,
    // not a second conversion.
    second->setTexture(Emissive, halfTransparent, 0, TextureTransform{});
    asset.materials = {first, second};
    asset.meshes = {test::triangleMesh(0), test::triangleMesh(1)};

    asset.makeMaterialsOpaque();
    EXPECT_EQ(first->alphaMode, Material::Opaque);
    EXPECT_EQ((*first->findValue(BaseColor))[3], 1.0);
    EXPECT_EQ(second->getTexture(BaseColor), rgb);
    const auto replaced = first->getTexture(BaseColor);
    // Later lines read pixels through the replacement, so the test stops here if nothing was
    // replaced.
    ASSERT_NE(replaced, halfTransparent);
    EXPECT_EQ(second->getTexture(Emissive), replaced);
    const TextureImage::Image& record = replaced->image->imageNoLoad();
    EXPECT_EQ(record.format, TextureImage::RGB8);
    EXPECT_EQ(record.width, 2u);
    const auto* pixels = static_cast<const std::uint8_t*>(record.data);
    // Three bytes per pixel remain: 2 * 3 = 6 bytes, with the colours of both pixels intact and
    // the alphas 255 and 128 gone.
    EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 6), (std::vector<std::uint8_t>{0, 1, 2, 10, 11, 12}));
}

TEST(MaterialTransforms, AlphaMasksAreBakedOncePerImageAndFactor) {
    Asset asset;
    // No cutoff is set, so the material's default decides. The expected result places it between
    // 127/255 = 0.498, which becomes 0, and 128/255 = 0.502, which becomes 255.
    auto texture = rgbaTexture({128, 127, 255});
    // A second texture object over the same image, so sharing has to be recognised by image and
    // not by texture.
    auto sameImage = std::make_shared<Texture>(texture->image, TextureSampler{});
    auto a = std::make_shared<Material>();
    a->alphaMode = Material::Mask;
    a->setTexture(BaseColor, texture, 0, TextureTransform{});
    auto b = std::make_shared<Material>();
    b->alphaMode = Material::Mask;
    // A factor of all ones, written out, must bake the same way as the missing factor of the other
    // material.
    b->setValue(BaseColor, {1, 1, 1, 1});
    b->setTexture(BaseColor, sameImage, 0, TextureTransform{});
    auto opaqueTexture = std::make_shared<Material>();
    opaqueTexture->alphaMode = Material::Mask;
    // With every alpha at 255 there is nothing to cut away, and the material keeps its Mask mode.
    opaqueTexture->setTexture(BaseColor, rgbaTexture({255}), 0, TextureTransform{});
    asset.materials = {a, b, opaqueTexture};

    asset.bakeAlphaMasks();
    EXPECT_EQ(a->alphaMode, Material::Blend);
    EXPECT_EQ(b->alphaMode, Material::Blend);
    EXPECT_EQ(opaqueTexture->alphaMode, Material::Mask);
    EXPECT_EQ(texture->image, sameImage->image);
    // The image is fetched again after baking. Alpha sits at 4 * p + 3, hence the indices 3, 7 and
    // 11.
    const auto* pixels = static_cast<const std::uint8_t*>(texture->image->imageNoLoad().data);
    EXPECT_EQ(pixels[3], 255);
    EXPECT_EQ(pixels[7], 0);
    EXPECT_EQ(pixels[11], 255);
    EXPECT_EQ(pixels[4], 10); // colours kept
}

TEST(MaterialTransforms, TextureAreasAndMaterialListCopies) {
    Asset asset;
    auto textured = std::make_shared<Material>();
    textured->setTexture(BaseColor, std::make_shared<Texture>(1, 1, TextureImage::RGB8), 0, TextureTransform{});
    asset.materials = {textured};
    asset.meshes = {test::triangleMesh(0)};
    Node scaled;
    scaled.meshIndex = 0;
    // Selects the separate scale field as the node's transform; the area expected below includes
    // the factor 2 along x.
    scaled.transformMode = Instance::TrsForm;
    scaled.scale = {2, 1, 1};
    asset.root.children = {scaled};
    TextureAreaMap areas;
    asset.textureAreas(false, areas);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_DOUBLE_EQ(areas.begin()->second, 0.5 * 2 * 2);

    std::vector<Asset::MaterialPtr> copies;
    asset.copyMaterialsTo(copies);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0], textured);
    EXPECT_TRUE(copies[0]->hasTextures());
    // Works on the list passed in and needs no asset. The copies are distinct objects, so the
    // original keeps its textures.
    Asset::stripMaterialTextures(copies);
    EXPECT_FALSE(copies[0]->hasTextures());
    EXPECT_TRUE(textured->hasTextures());
}

} // namespace
} // namespace tsnx
