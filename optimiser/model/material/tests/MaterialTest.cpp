/*
 * Checks the observable rules of Material: default slot values, what setting a value does to the
 * material's queries, how textures are stored and shared between copies, and when roughness counts
 * as smooth. Each test builds its own materials, sets slots through setValue or setTexture and
 * then asks the queries, so no state passes from one test to another. Small one-row textures made
 * in memory supply the texel data, which keeps the roughness cases independent of image files.
 */
#include "material/Material.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tsnx {
namespace {

// The byte count becomes the texture width and the height is 1, so {0, 200, 200, 200} gives four
// texels in a row. The bytes are copied straight into the image's pixel memory.
std::shared_ptr<Texture> r8(std::vector<std::uint8_t> bytes) {
    auto t = std::make_shared<Texture>(bytes.size(), 1, TextureImage::R8);
    std::memcpy(t->image->imageNoLoad().data, bytes.data(), bytes.size());
    return t;
}

TEST(Material, DefaultMaterialQueries) {
    Material m;
    EXPECT_FALSE(m.hasTextures());
    EXPECT_FALSE(m.hasTransmission());
    EXPECT_FALSE(m.hasThickness());
    EXPECT_FALSE(m.isSpecularGlossiness());
    EXPECT_FALSE(m.hasMetallicRoughness());
    EXPECT_TRUE(m.isOpaque());
    EXPECT_EQ(m.packedLayout, Material::Separate);
    EXPECT_EQ(m.alphaCutoff, 0.5);
    EXPECT_EQ(Material::defaultValue(Transmission), (Material::Value{-1, 0, 0, 0}));
    EXPECT_EQ(Material::defaultValue(Ior), (Material::Value{1.5, 0, 0, 0}));
    EXPECT_EQ(Material::defaultValue(Emissive), (Material::Value{0, 0, 0, 0}));
    EXPECT_EQ(Material::defaultValue(SpecularColor), (Material::Value{1, 1, 1, 1}));
}

TEST(Material, ValueRules) {
    struct Case {
        AttributeSlot slot;
        Material::Value value;
        bool transmission, metallicRoughness, isDefault;
    };
    // The three flags are independent. Transmission 0.01 turns hasTransmission on while
    // isDefaultValue stays true, and Clearcoat 0.3 is also expected to count as default. For
    // BaseColor the fourth component matters, as 0.5 there ends the default state, but for
    // Emissive a fourth component of 7 changes nothing.
    const Case cases[] = {
        {Transmission, {-1, 0, 0, 0}, false, false, true},
        {Transmission, {0, 0, 0, 0}, false, false, true},
        {Transmission, {0.01, 0, 0, 0}, true, false, true},
        {BaseColor, {1, 1, 1, 1}, false, false, true},
        {Metallic, {1, 0, 0, 0}, false, false, true},
        {BaseColor, {1, 1, 1, 0.5}, false, true, false},
        {Roughness, {0.9, 0, 0, 0}, false, true, false},
        {Emissive, {0, 0, 0, 7}, false, false, true},
        {Clearcoat, {0.3, 0, 0, 0}, false, false, true},
    };
    for (const Case& c : cases) {
        Material m;
        m.setValue(c.slot, c.value);
        EXPECT_EQ(m.hasTransmission(), c.transmission) << c.slot;
        EXPECT_EQ(m.hasMetallicRoughness(), c.metallicRoughness) << c.slot;
        EXPECT_EQ(m.isDefaultValue(c.slot), c.isDefault) << c.slot;
    }
}

TEST(Material, TexturesAndSharing) {
    Material m;
    auto a = r8({1}), b = r8({2});
    m.setTexture(OSNormal, a, 0, {});
    EXPECT_EQ(m.getNormalMapTexture(), a);
    m.setTexture(TSNormal, b, 0, {});
    EXPECT_EQ(m.getNormalMapTexture(), b);
    // A null texture must leave the slot as it was, so b is still found there.
    m.setTexture(TSNormal, nullptr, 0, {});
    EXPECT_EQ(m.getTexture(TSNormal), b);
    Material m2;
    m2.setTexture(Transmission, a, 0, {});
    EXPECT_TRUE(m2.hasTransmission());

    Material copy(m);
    copy.setTexture(TSNormal, a, 0, {});
    EXPECT_EQ(m.getTexture(TSNormal), b);
    // Replacing a texture in the copy left m alone, but the texture instance itself is shared: a
    // coordinate set changed through the copy shows up in m.
    copy.getTextureInstance(OSNormal)->setTexCoordSet(3);
    EXPECT_EQ(m.getTextureInstance(OSNormal)->ownTexCoordSet(), 3);

    m.setNamedTexture("map_d", a, 1);
    EXPECT_EQ(m.getNamedTexture("map_d"), a);
    EXPECT_EQ(m.getNamedTextureInstance("map_d")->ownTexCoordSet(), 1);
    m.clearTextures();
    EXPECT_FALSE(m.hasTextures());
}

TEST(Material, SmoothRoughness) {
    Material m;
    EXPECT_FALSE(m.hasSmoothRoughness(0));
    m.setValue(Roughness, {0.2, 0, 0, 0});
    EXPECT_TRUE(m.hasSmoothRoughness(0.5));

    // Roughness 1 with a map: three of four texels above 0.5 -> 25 % smoother.
    Material mapped;
    mapped.setTexture(Roughness, r8({0, 200, 200, 200}), 0, {});
    EXPECT_TRUE(mapped.hasSmoothRoughness(0.5));
    Material rough;
    // All four texels are 200 / 255, about 0.78, so none lies below the limit of 0.5.
    rough.setTexture(Roughness, r8({200, 200, 200, 200}), 0, {});
    EXPECT_FALSE(rough.hasSmoothRoughness(0.5));
    // No pixels in memory: no answer from the texture.
    Material unread;
    unread.setTexture(Roughness, std::make_shared<Texture>("/nonexistent.png", false), 0, {});
    EXPECT_FALSE(unread.hasSmoothRoughness(0.5));
    Material clearcoat;
    clearcoat.setValue(ClearcoatRoughness, {0.1, 0, 0, 0});
    EXPECT_TRUE(clearcoat.hasSmoothClearcoat(0.5));
}

} // namespace
} // namespace tsnx
