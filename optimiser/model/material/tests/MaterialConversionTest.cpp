/*
 * Checks the conversion from specular-glossiness to metallic-roughness, the splitting of packed
 * textures into material slots, the registration rules of the import context, and several material
 * queries. Textures are built from literal bytes of one to a few texels, so expected results can
 * be worked out by hand. For the converted metallic texels the expected byte comes from running
 * convertSpecGlossSample itself on decoded input. Tests that split textures pass either a shared
 * import context, to see results reused, or null, to split without one.
 */
#include "material/ImportContext.h"
#include "material/Material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tsnx {
namespace {

// The copy length is that of the byte list, so the list must not be longer than w x h texels of
// the format. An empty list skips the copy.
std::shared_ptr<Texture> texture(std::uint64_t w, std::uint64_t h, std::int32_t format, std::vector<std::uint8_t> bytes) {
    auto t = std::make_shared<Texture>(w, h, format);
    if (!bytes.empty()) std::memcpy(t->image->imageNoLoad().data, bytes.data(), bytes.size());
    return t;
}

const std::uint8_t* conversionBytesOf(const std::shared_ptr<Texture>& t) {
    return static_cast<const std::uint8_t*>(t->image->imageNoLoad().data);
}

TEST(SpecularGlossiness, SampleFormula) {
    struct Case {
        float diffuse, specular, metallic, base;
    };
    // For the first case b = 0.02 - 0.08 = -0.06 and the discriminant is 0.0036 - 0.0032 = 0.0004,
    // so metallic is (0.02 + 0.06) / 0.08 = 1. The third case shows that the base colour may
    // exceed 1 before it is encoded.
    const Case cases[] = {{0, 0.02f, 1, 0.04f}, {0.5f, 0.04f, 0, 0.5f}, {1, 0, 0, 1 / 0.96f}};
    for (const Case& c : cases) {
        const float d[3] = {c.diffuse, c.diffuse, c.diffuse}, s[3] = {c.specular, c.specular, c.specular};
        float base[3], m;
        convertSpecGlossSample(d, s, 1e-6f, base, m);
        EXPECT_NEAR(m, c.metallic, 1e-6) << c.diffuse;
        EXPECT_NEAR(base[0], c.base, 1e-5) << c.diffuse;
    }
}

// The sample formula recomputed here, for texel checks.
std::uint8_t expectedMetallicByte(float diffuseLinear, float specularLinear) {
    const float d[3] = {diffuseLinear, diffuseLinear, diffuseLinear}, s[3] = {specularLinear, specularLinear, specularLinear};
    float base[3], m;
    convertSpecGlossSample(d, s, 1e-6f, base, m);
    return std::uint8_t(255.0f * std::pow(std::clamp(m, 0.0f, 1.0f), 0.45454544f));
}

TEST(SpecularGlossiness, TexturePathAndEncoding) {
    EXPECT_EQ(std::uint8_t(255.0f * std::pow(0.5f, 0.45454544f)), 186);
    // The exact value is about 135.8, so this line tells truncation from rounding, which would
    // give 136.
    EXPECT_EQ(std::uint8_t(255.0f * std::pow(0.25f, 0.45454544f)), 135);

    Material m;
    // One black and one grey texel, so a mix-up of texel order would show in the metallic bytes.
    m.setTexture(Diffuse, texture(2, 1, TextureImage::RGB8, {0, 0, 0, 128, 128, 128}), 0, {});
    m.setTexture(Specular, texture(1, 1, TextureImage::RGB8, {50, 50, 50}), 0, {}); // resized to 2 x 1
    // The diffuse texture has no alpha channel, so the 0.5 must turn up in the base colour factor,
    // beside white.
    m.setValue(Diffuse, {1, 1, 1, 0.5});
    // There is no glossiness texture, so this becomes the roughness factor 1 - 0.25 = 0.75 with
    // the other components unchanged.
    m.setValue(Glossiness, {0.25, 0, 0, 1});
    TextureTransform shifted;
    shifted.offset[0] = 0.5;
    m.getTextureInstance(Diffuse)->transform = shifted;
    ASSERT_EQ(m.convertSpecGlossToMetalRough(false).code(), 0);
    const auto base = m.getTexture(BaseColor), metal = m.getTexture(Metallic);
    ASSERT_TRUE(base && metal);
    EXPECT_EQ(base->image->imageNoLoad().format, TextureImage::RGB8);
    EXPECT_EQ(metal->image->imageNoLoad().format, TextureImage::R8);
    // The specular texel is the same everywhere after resizing, so one decoded value serves both
    // checks.
    const float specular = std::pow(50 / 255.0f, 2.2f);
    EXPECT_EQ(conversionBytesOf(metal)[0], expectedMetallicByte(0, specular));
    EXPECT_EQ(conversionBytesOf(metal)[1], expectedMetallicByte(std::pow(128 / 255.0f, 2.2f), specular));
    EXPECT_EQ(*m.findValue(BaseColor), (Material::Value{1, 1, 1, 0.5}));
    EXPECT_EQ(*m.findValue(Roughness), (Material::Value{0.75, 0, 0, 1}));
    EXPECT_EQ(m.getTextureInstance(BaseColor)->transform.offset[0], 0.5);
    EXPECT_TRUE(m.getTexture(Diffuse)); // kept without removal
}

TEST(SpecularGlossiness, SpecularTextureAloneUsesTheBakeResolution) {
    Material m;
    m.setTexture(Specular, texture(2, 2, TextureImage::RGB8, std::vector<std::uint8_t>(12, 10)), 0, {});
    m.setTexture(Glossiness, texture(1, 1, TextureImage::R8, {200}), 0, {});
    m.setValue(Glossiness, {1, 0, 0, 0});
    ASSERT_EQ(m.convertSpecGlossToMetalRough(true).code(), 0);
    const auto& base = m.getTexture(BaseColor)->image->imageNoLoad();
    // Without a diffuse image the size comes from the bake resolution setting, not from the 2 x 2
    // specular texture.
    EXPECT_EQ(base.width, 2048u);
    EXPECT_EQ(base.format, TextureImage::RGBA8);
    // No diffuse factor is set, so alpha counts as 1.
    EXPECT_EQ(static_cast<const std::uint8_t*>(base.data)[3], 255);
    // A factor of 1 needs no scaling, which leaves the plain inversion 255 - 200 = 55.
    EXPECT_EQ(conversionBytesOf(m.getTexture(Roughness))[0], 55);
    EXPECT_EQ(m.findValue(Roughness), nullptr);
    EXPECT_FALSE(m.isSpecularGlossiness());
}

// Glossiness is factor x texel, so the roughness texture holds 1 - factor x
// texel, with no roughness factor beside it; the glossiness image stays.
TEST(SpecularGlossiness, GlossinessFactorGoesIntoTheRoughnessTexture) {
    Material m;
    m.setTexture(Specular, texture(3, 1, TextureImage::RGB8, std::vector<std::uint8_t>(9, 10)), 0, {});
    m.setTexture(Glossiness, texture(3, 1, TextureImage::R8, {200, 0, 255}), 0, {});
    m.setValue(Glossiness, {0.5, 0, 0, 0});
    const auto glossiness = m.getTexture(Glossiness);
    ASSERT_EQ(m.convertSpecGlossToMetalRough(false).code(), 0);
    const std::uint8_t* roughness = conversionBytesOf(m.getTexture(Roughness));
    // 200 x 0.5 = 100, inverted 155. Texel 0 gives 255, and 255 x 0.5 = 127.5 rounds to 128,
    // inverted 127.
    EXPECT_EQ(roughness[0], 155);
    EXPECT_EQ(roughness[1], 255);
    EXPECT_EQ(roughness[2], 127);
    EXPECT_EQ(m.findValue(Roughness), nullptr);
    // The source texel is still 200, so scaling and inversion worked on a copy.
    EXPECT_EQ(conversionBytesOf(glossiness)[0], 200);
}

TEST(SpecularGlossiness, RefusedMaterialIsLeftUnchanged) {
    Material m;
    // The specular texture must be RGB8, so its alpha channel is what causes the refusal.
    m.setTexture(Specular, texture(1, 1, TextureImage::RGBA8, {1, 2, 3, 4}), 0, {});
    m.setValue(BaseColor, {0.1, 0.2, 0.3, 1});
    m.setValue(Metallic, {0.4, 0, 0, 0});
    m.setValue(Roughness, {0.6, 0, 0, 0});
    // Copies taken before the call. Removal is requested below, so the comparison also shows that
    // a refusal returns before anything is erased.
    const auto valuesBefore = m.values;
    const auto texturesBefore = m.textures;
    const tsn::Status status = m.convertSpecGlossToMetalRough(true);
    EXPECT_EQ(status.code(), 4);
    EXPECT_STREQ(status.message(), "specular texture is not RGB");
    EXPECT_EQ(m.values, valuesBefore);
    EXPECT_EQ(m.textures, texturesBefore);

    Material floats;
    // Float texels are refused as well, since the conversion reads the diffuse image as bytes.
    floats.setTexture(Diffuse, std::make_shared<Texture>(1, 1, TextureImage::RGB32F), 0, {});
    EXPECT_STREQ(floats.convertSpecGlossToMetalRough(false).message(), "diffuse texture is not RGB(A)");

    Material plain;
    // No specular-glossiness entry is present, so the call succeeds and the base colour, which a
    // real conversion would erase first, stays.
    plain.setValue(BaseColor, {0.5, 0.5, 0.5, 1});
    EXPECT_EQ(plain.convertSpecGlossToMetalRough(true).code(), 0);
    EXPECT_EQ(*plain.findValue(BaseColor), (Material::Value{0.5, 0.5, 0.5, 1}));
}

TEST(SpecularGlossiness, ValueAndDiffuseOnlyPaths) {
    Material values;
    values.setValue(Diffuse, {0.5, 0.5, 0.5, 0.8});
    // Specular 0.04 makes metallic 0 and leaves the diffuse colour as base colour; alpha 0.8
    // passes straight through. The comparison has a tolerance because the factors go through
    // float.
    values.setValue(Specular, {0.04, 0.04, 0.04, 1});
    ASSERT_EQ(values.convertSpecGlossToMetalRough(false).code(), 0);
    EXPECT_NEAR((*values.findValue(BaseColor))[0], 0.5, 1e-6);
    EXPECT_NEAR((*values.findValue(BaseColor))[3], 0.8, 1e-6);
    EXPECT_NEAR((*values.findValue(Metallic))[0], 0.0, 1e-6);

    Material diffuseOnly;
    diffuseOnly.setTexture(Diffuse, texture(1, 1, TextureImage::RGB8, {1, 2, 3}), 1, {});
    ASSERT_EQ(diffuseOnly.convertSpecGlossToMetalRough(false).code(), 0);
    // Pointer equality: the instance is shared, so its coordinate set 1 carries over too.
    EXPECT_EQ(diffuseOnly.getTextureInstance(BaseColor), diffuseOnly.getTextureInstance(Diffuse));
}

TEST(ChannelBinding, PackedLayoutsShareSplitsWithinOneImport) {
    auto packed = texture(2, 1, TextureImage::RGB8, {10, 20, 30, 11, 21, 31});
    ImportContext context;
    Material a, b;
    a.setPackedTexture(Material::OcclusionRoughnessMetallic, packed, &context);
    // Same texture and same context as for the first material, so the split must be reused; the
    // loop below compares the texture pointers.
    b.setPackedTexture(Material::OcclusionRoughnessMetallic, packed, &context);
    EXPECT_EQ(a.packedLayout, Material::OcclusionRoughnessMetallic);
    EXPECT_EQ(conversionBytesOf(a.getTexture(Occlusion))[0], 10);
    EXPECT_EQ(conversionBytesOf(a.getTexture(Roughness))[0], 20);
    EXPECT_EQ(conversionBytesOf(a.getTexture(Metallic))[0], 30);
    EXPECT_EQ(conversionBytesOf(a.getTexture(Occlusion))[1], 11);
    EXPECT_EQ(conversionBytesOf(a.getTexture(Metallic))[1], 31);
    // A channel mask, not a count: 2 is the bit of channel 1, where roughness lies in this layout.
    EXPECT_EQ(a.getTexture(Roughness)->image->usedChannels, 2);
    for (AttributeSlot slot : {Occlusion, Roughness, Metallic}) EXPECT_EQ(a.getTexture(slot), b.getTexture(slot));
    // One cached image for each of the three channels, even though two materials asked for them.
    EXPECT_EQ(context.channelImages[packed->image].size(), 3u);

    // A one-channel texture: both slots from channel 0, one cached image.
    auto grey = texture(1, 1, TextureImage::R8, {99});
    ImportContext other;
    Material c;
    // This slot is filled beforehand: setPackedTexture must leave it alone and fill just the
    // metallic slot.
    c.setTexture(Roughness, texture(1, 1, TextureImage::R8, {1}), 0, {});
    const auto kept = c.getTexture(Roughness);
    c.setPackedTexture(Material::MetallicRoughness, grey, &other);
    EXPECT_EQ(c.getTexture(Roughness), kept);
    EXPECT_EQ(conversionBytesOf(c.getTexture(Metallic))[0], 99);

    // Four channels: each pixel's own byte of the channel.
    auto rgba = texture(3, 1, TextureImage::RGBA8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Material d;
    // A null context is allowed and still gives the split textures.
    d.setPackedTexture(Material::MetallicRoughness, rgba, nullptr);
    const std::uint8_t* roughness = conversionBytesOf(d.getTexture(Roughness));
    const std::uint8_t* metallic = conversionBytesOf(d.getTexture(Metallic));
    EXPECT_EQ(std::vector<std::uint8_t>(roughness, roughness + 3), (std::vector<std::uint8_t>{2, 6, 10}));
    EXPECT_EQ(std::vector<std::uint8_t>(metallic, metallic + 3), (std::vector<std::uint8_t>{3, 7, 11}));

    Material clearcoat;
    clearcoat.setClearcoatTexture(grey, nullptr);
    EXPECT_TRUE(clearcoat.getTexture(Clearcoat));
    // One channel gives the clearcoat slot its texture but none for clearcoat roughness.
    EXPECT_FALSE(clearcoat.getTexture(ClearcoatRoughness));
}

TEST(ChannelBinding, ColourAndAlphaSplit) {
    Material opaque;
    // An alpha of 255 throughout carries no information, so no glossiness texture is made. The
    // sheen texture below has alpha 40, which does become a texture.
    opaque.setSpecularGlossinessTexture(texture(1, 1, TextureImage::RGBA8, {1, 2, 3, 255}), nullptr);
    EXPECT_TRUE(opaque.getTexture(Specular));
    EXPECT_FALSE(opaque.getTexture(Glossiness));
    EXPECT_EQ(opaque.getTexture(Specular)->image->imageNoLoad().format, TextureImage::RGB8);
    Material translucent;
    translucent.setSheenTexture(texture(1, 1, TextureImage::RGBA8, {1, 2, 3, 40}), nullptr);
    EXPECT_EQ(conversionBytesOf(translucent.getTexture(SheenRoughness))[0], 40);

    auto rgb = texture(1, 1, TextureImage::RGB8, {1, 2, 3});
    Material colour;
    colour.setColorTexture(rgb, BaseColor, nullptr);
    // A texture that is already RGB is bound as it is; an RGBA one is replaced by a new RGB8
    // texture, as the emissive slot shows.
    EXPECT_EQ(colour.getTexture(BaseColor), rgb);
    auto rgba = texture(1, 1, TextureImage::RGBA8, {1, 2, 3, 4});
    colour.setColorTexture(rgba, Emissive, nullptr);
    EXPECT_NE(colour.getTexture(Emissive), rgba);
    EXPECT_EQ(colour.getTexture(Emissive)->image->imageNoLoad().format, TextureImage::RGB8);
}

TEST(ImportContext, RegistrationRules) {
    ImportContext context;
    auto image = std::make_shared<TextureImage>(1, 1, TextureImage::R8, TextureImage::kFormatMask);
    TextureSampler named;
    // The two samplers differ just in name, and that is enough for findTexture to tell the
    // textures apart.
    named.name = "second";
    auto first = std::make_shared<Texture>(image, TextureSampler{});
    auto second = std::make_shared<Texture>(image, named);
    context.registerTexture(first, 0);
    // Index 0 is already taken: the texture joins the list of its image, but the index keeps the
    // first one.
    context.registerTexture(second, 0);
    EXPECT_EQ(context.texturesByImage[image].size(), 2u);
    EXPECT_EQ(context.texturesByIndex[0], first);
    EXPECT_EQ(context.findTexture(image, named), second);
    auto noImage = std::make_shared<Texture>();
    // Index -1 adds no index entry, while the texture can still be found under its null image.
    context.registerTexture(noImage, -1);
    EXPECT_EQ(context.findTexture(nullptr, TextureSampler{}), noImage);
    EXPECT_EQ(context.texturesByIndex.size(), 1u);

    context.registerImage(image, "a.png", 3);
    // A repeated path and index do not displace the first image.
    context.registerImage(std::make_shared<TextureImage>(), "a.png", 3);
    EXPECT_EQ(context.imagesByPath["a.png"], image);
    EXPECT_EQ(context.imagesByIndex[3], image);
    context.addFailedImage("b.png", "b", "image/png", -1);
    ASSERT_EQ(context.missingImages.size(), 1u);
    EXPECT_EQ(context.missingImages[0].mimeType, "image/png");
}

TEST(MaterialQueries, UVSetsOpacityAndCopies) {
    Material m;
    m.setTexture(BaseColor, texture(1, 1, TextureImage::RGBA8, {1, 2, 3, 255}), 1, {});
    m.setTexture(Emissive, texture(1, 1, TextureImage::RGB8, {1, 2, 3}), 0, {});
    m.setTexture(Occlusion, texture(1, 1, TextureImage::R8, {1}), 1, {});
    EXPECT_EQ(usedTexCoordSets(m.textures), (std::set<std::int32_t>{0, 1}));
    // The transform's own coordinate set overrides that of the texture, so Emissive, bound to set
    // 0, now uses set 1.
    m.getTextureInstance(Emissive)->setTransformTexCoord(1);
    // The remap has to reach both places: BaseColor changes its own set and its transform stays at
    // -1, meaning no override, while Emissive changes in the transform.
    remapTexCoordSet(m.textures, 1, 0);
    EXPECT_EQ(m.getTextureInstance(BaseColor)->ownTexCoordSet(), 0);
    EXPECT_EQ(m.getTextureInstance(BaseColor)->transform.texCoord, -1);
    EXPECT_EQ(m.getTextureInstance(Emissive)->transform.texCoord, 0);
    // No offset was set, so the remaining coordinate override alone counts as a transform.
    EXPECT_TRUE(anyTextureTransform(m.textures));

    m.setValue(BaseColor, {1, 1, 1, 1});
    EXPECT_TRUE(m.isOpaqueByContent());
    Material halfAlpha;
    halfAlpha.setValue(BaseColor, {1, 1, 1, 0.5});
    halfAlpha.updateAlphaMode();
    EXPECT_EQ(halfAlpha.alphaMode, Material::Blend);
    Material mask;
    mask.setValue(BaseColor, {1, 1, 1, 0.5});
    mask.alphaMode = Material::Mask;
    // An alpha of 0.5 turns an opaque material to Blend, as above, but a material set to Mask
    // keeps its mode.
    mask.updateAlphaMode();
    EXPECT_EQ(mask.alphaMode, Material::Mask);
    Material specGloss;
    specGloss.setValue(Diffuse, {1, 1, 1, 0.4});
    EXPECT_FALSE(specGloss.isOpaqueByContent());
    // The diffuse alpha counts just until a base colour factor exists, which then takes
    // precedence.
    specGloss.setValue(BaseColor, {1, 1, 1, 1});
    EXPECT_TRUE(specGloss.isOpaqueByContent());
    Material edge;
    // Slightly below 1 still passes as opaque, so the query has a tolerance.
    edge.setValue(BaseColor, {1, 1, 1, 0.999});
    EXPECT_TRUE(edge.isOpaqueByContent());

    Material normals;
    // Channels 100, 101 and 99 are close enough to count as grey, so this map is removed. The
    // other one has a clearly stronger blue and stays.
    normals.setTexture(TSNormal, texture(1, 1, TextureImage::RGB8, {100, 101, 99}), 0, {});
    normals.setTexture(OSNormal, texture(1, 1, TextureImage::RGB8, {128, 128, 255}), 0, {});
    EXPECT_TRUE(normals.removeGreyscaleNormalMaps());
    EXPECT_FALSE(normals.getTexture(TSNormal));
    EXPECT_TRUE(normals.getTexture(OSNormal));

    m.name = "named";
    m.alphaMode = Material::Blend;
    // The factors are carried over; name, textures and alpha mode are back at their defaults in
    // the copy.
    const auto copy = m.copyValuesOnly();
    EXPECT_TRUE(copy->name.empty());
    EXPECT_FALSE(copy->hasTextures());
    EXPECT_EQ(copy->alphaMode, Material::Opaque);
    EXPECT_EQ(copy->values, m.values);
}

} // namespace
} // namespace tsnx
