/*
 * Exercises the choice of export format, extension and file name, and the packing of material
 * channels into export textures. The tests build small textures filled with known bytes, call the
 * material methods, and compare single texels with values worked out by hand. Format choice
 * depends on global settings, so the tests that change them must put them back, or later tests
 * would see the altered values. One packing test also writes a real PNG, because the packed result
 * names its source file only while that file exists.
 */
#include "material/ExportTextures.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstring>
#include <filesystem>

namespace tsnx {
namespace {

// Sets each byte to the same value, alpha included, so filling RGBA8 with 255 gives opaque white.
std::shared_ptr<Texture> filled(std::uint64_t w, std::uint64_t h, std::int32_t format, std::uint8_t value) {
    auto t = std::make_shared<Texture>(w, h, format);
    auto& record = t->image->imageNoLoad();
    std::memset(record.data, value, w * h * tsn::bytesPerTexel(format));
    return t;
}

// The pointer is borrowed from the texture, which must outlive its use.
const std::uint8_t* bytesOf(const std::shared_ptr<Texture>& t) {
    return static_cast<const std::uint8_t*>(t->image->imageNoLoad().data);
}

// Restores a string setting when the test ends.
struct StringSettingScope {
    // old_ is read in the initialiser list, before the body overwrites the setting. The setting
    // must exist, since the lookup result is dereferenced without a test.
    StringSettingScope(int id, const std::string& value) : id_(id), old_(getStringSetting(id)->value) {
        setStringSetting(id, value);
    }
    ~StringSettingScope() { setStringSetting(id_, old_); }
    int id_;
    std::string old_;
};

TEST(ExportTextures, FormatWordsAndExtensions) {
    // The last word, with its letters swapped, is accepted on purpose alongside "ktx-basis-etc1s".
    for (const char* word : {"png", "png8", "jpg", "jpeg", "ktx", "ktx2", "ktx-basis-uastc", "ktx-basis-etc1s", "ktx-basis-etcs1"}) {
        EXPECT_TRUE(isValidTextureFormat(word)) << word;
    }
    // The check is case-sensitive, and "auto" is not itself a format.
    for (const char* word : {"ktx-basis", "png16", "", "Png", "ktx3", "auto"}) EXPECT_FALSE(isValidTextureFormat(word)) << word;
    EXPECT_TRUE(isKtxTextureFormat("ktx"));
    EXPECT_FALSE(isKtxTextureFormat("ktx3"));

    struct Case {
        const char* setting;
        std::string format, extension;
    };
    // "jpeg" is reported as "jpg", while "JPEG" comes back as written; both still lead to the
    // extension .jpg.
    const Case cases[] = {{"jpeg", "jpg", ".jpg"}, {"JPEG", "JPEG", ".jpg"}, {"png8", "png8", ".png"}, {"ktx-basis-etc1s", "ktx-basis-etc1s", ".ktx2"}};
    for (const Case& c : cases) {
        StringSettingScope scope(StringSettingId::ExportBaseColorMapFormat, c.setting);
        EXPECT_EQ(getExportFormat(ExportBaseColor), c.format);
        EXPECT_EQ(getTextureFileExtension(nullptr, ExportBaseColor), c.extension);
    }
    // Declared after the loop, whose scopes have each restored the setting by then, and in force
    // to the end of the test.
    StringSettingScope automatic(StringSettingId::ExportBaseColorMapFormat, "auto");
    // With "auto" a JPEG path keeps its own spelling, .jpeg, whereas the .tif path further down
    // falls back to .jpg.
    auto fromJpegFile = std::make_shared<Texture>("/some/dir/photo.jpeg", false);
    EXPECT_EQ(getTextureFileExtension(fromJpegFile, ExportBaseColor), ".jpeg");
    auto transparent = filled(2, 2, TextureImage::RGBA8, 255);
    // Lowers the alpha of the first texel by one step; 254 instead of 255 is enough to move the
    // choice from .jpg to .png.
    const_cast<std::uint8_t*>(bytesOf(transparent))[3] = 254;
    EXPECT_EQ(getTextureFileExtension(transparent, ExportBaseColor), ".png");
    EXPECT_EQ(getTextureFileExtension(filled(2, 2, TextureImage::RGBA8, 255), ExportBaseColor), ".jpg");
    EXPECT_EQ(getTextureFileExtension(std::make_shared<Texture>("/some/x.tif", false), ExportBaseColor), ".jpg");
    // Kinds without a format setting choose automatically.
    EXPECT_EQ(getExportFormat(ExportClearcoatRoughness), "");
    EXPECT_EQ(getExportFormat(ExportSheenRoughness), "");
}

TEST(ExportTextures, KindTablesAndFileNames) {
    EXPECT_EQ(getTextureKindStem(ExportOcclusionRoughnessMetallic), "occlusion_roughness_metallic");
    EXPECT_EQ(getTextureKindStem(ExportGeneric), "");
    // An unknown kind gives an empty stem, the same as the generic kind.
    EXPECT_EQ(getTextureKindStem(99), "");
    // One setting limits all three of these kinds. StringSettingScope does not cover integer
    // settings, so 4096 is written back by hand; a failing EXPECT does not stop the test, so that
    // line is still reached.
    setIntSetting(IntSettingId::ExportMaxRoughnessMapResolution, 777);
    for (std::int32_t kind : {ExportSpecular, ExportGlossiness, ExportSpecularColorValue}) EXPECT_EQ(getMaxExportResolution(kind), 777);
    setIntSetting(IntSettingId::ExportMaxRoughnessMapResolution, 4096);
    {
        // These two kinds follow the base colour format. The block restores the setting before the
        // file name checks.
        StringSettingScope sheen(StringSettingId::ExportBaseColorMapFormat, "png");
        EXPECT_EQ(getExportFormat(ExportSheenColorRoughness), "png");
        EXPECT_EQ(getExportFormat(ExportSpecularColorValue), "png");
    }
    EXPECT_EQ(Material::makeIndexPrefix(0), "material0_");
    StringSettingScope prefix(StringSettingId::ExportTextureMapFilePrefix, "tex_");
    StringSettingScope format(StringSettingId::ExportRoughnessMapFormat, "ktx-basis-uastc");
    // The parts are joined in order: "tex_", "material3_", "metallic_roughness" and the extension
    // of the roughness format.
    EXPECT_EQ(Material::getTextureFileName(Material::makeIndexPrefix(3), nullptr, ExportMetallicRoughness),
              "tex_material3_metallic_roughness.ktx2");
    EXPECT_TRUE(isKtxBasisUastcFormat(ExportMetallicRoughness));
    StringSettingScope normal(StringSettingId::ExportNormalMapFormat, "png");
    EXPECT_EQ(Material::getTextureFileName("p", nullptr, ExportNormal), Material::getTextureFileName("p", nullptr, ExportNormalDisplacement));
    // The generic kind has no stem, so the name passed last takes its place.
    EXPECT_EQ(Material::getTextureFileName("p_", nullptr, ExportGeneric, "map_d"), "tex_p_map_d.jpg");
}

TEST(MaterialPacking, MetallicRoughnessLayouts) {
    Material m;
    EXPECT_EQ(m.packMetallicRoughness(2, false), nullptr);
    EXPECT_EQ(m.packMetallicRoughness(Material::MetallicRoughness, false), nullptr); // no input texture
    m.setTexture(Roughness, filled(4, 4, TextureImage::R8, 77), 0, {});
    m.setValue(Metallic, {0, 0, 0, 0});
    auto packed = m.packMetallicRoughness(Material::MetallicRoughness, false);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->image->imageNoLoad().format, TextureImage::RGB8);
    // Green holds roughness 77 and blue the metallic factor 0; red stays 0 in the layout without
    // occlusion.
    EXPECT_EQ(std::vector<std::uint8_t>(bytesOf(packed), bytesOf(packed) + 3), (std::vector<std::uint8_t>{0, 77, 0}));

    Material occlusionOnly;
    occlusionOnly.setTexture(Occlusion, filled(2, 2, TextureImage::R8, 9), 0, {});
    auto orm = occlusionOnly.packMetallicRoughness(Material::OcclusionRoughnessMetallic, false);
    // Roughness and metallic have neither texture nor factor here, and their channels are filled
    // with 255.
    EXPECT_EQ(std::vector<std::uint8_t>(bytesOf(orm), bytesOf(orm) + 3), (std::vector<std::uint8_t>{9, 255, 255}));

    Material mixed;
    mixed.setTexture(Roughness, filled(2, 2, TextureImage::R8, 10), 0, {});
    mixed.setTexture(Metallic, filled(4, 4, TextureImage::R8, 20), 0, {});
    // The inputs differ in size and the result takes the larger, 4. Uniform inputs keep their
    // bytes through resizing, so exact comparison works.
    auto big = mixed.packMetallicRoughness(Material::MetallicRoughness, true);
    EXPECT_EQ(big->image->imageNoLoad().width, 4u);
    EXPECT_EQ(big->image->source.kind, TextureImage::ImageSource::None);
    EXPECT_EQ(bytesOf(big)[1], 10);
    EXPECT_EQ(bytesOf(big)[2], 20);
}

TEST(MaterialPacking, RecombinationNamesTheSourceFile) {
    const tsnx::test::ScratchDirectory scratch("orm_source");
    const std::string path = scratch.file("tsn_orm_source.png");
    const std::vector<std::uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    stbi_write_png(path.c_str(), 2, 2, 3, pixels.data(), 6);
    auto source = std::make_shared<TextureImage>(path, false);
    ASSERT_TRUE(source->load());
    // The green and blue views of the file, as a reader's split makes them.
    auto view = [&](std::int32_t mask, std::size_t channel) {
        // Copies one channel out of the RGB pixels and records which file channel it came from:
        // mask 2 is the bit of channel 1, mask 4 that of channel 2.
        auto t = std::make_shared<Texture>(2, 2, TextureImage::R8);
        for (std::size_t p = 0; p < 4; ++p) static_cast<std::uint8_t*>(t->image->imageNoLoad().data)[p] = pixels[3 * p + channel];
        copyImageSource(source, t->image, mask);
        return t;
    };
    Material m;
    m.setTexture(Roughness, view(2, 1), 0, {});
    m.setTexture(Metallic, view(4, 2), 0, {});
    auto packed = m.packMetallicRoughness(Material::MetallicRoughness, true);
    EXPECT_EQ(packed->image->source.kind, TextureImage::ImageSource::File);
    EXPECT_EQ(packed->image->source.path, path);
    EXPECT_EQ(bytesOf(packed)[1], 2);
    // With the file gone the result can no longer name it, but packing still works from the texels
    // in memory: the first pixel is 1, 2, 3, so blue is 3.
    std::filesystem::remove(path);
    auto withoutFile = m.packMetallicRoughness(Material::MetallicRoughness, true);
    EXPECT_EQ(withoutFile->image->source.kind, TextureImage::ImageSource::None);
    EXPECT_EQ(bytesOf(withoutFile)[2], 3);
}

TEST(MaterialPacking, ExportInstances) {
    Material m;
    m.setTexture(OSNormal, filled(1, 1, TextureImage::RGB8, 128), 0, {});
    // With no tangent-space normal map set, the object-space one is exported, as the very same
    // instance.
    EXPECT_EQ(m.getExportTextureInstance(ExportNormal), m.getTextureInstance(OSNormal));
    for (std::int32_t kind : {ExportClearcoatPacked, ExportSheenColorRoughness, ExportSpecularColorValue, ExportGeneric}) {
        EXPECT_EQ(m.getExportTextureInstance(kind), nullptr);
    }
    m.setTexture(Displacement, filled(1, 1, TextureImage::R8, 40), 0, {});
    auto combined = m.getExportTextureInstance(ExportNormalDisplacement);
    ASSERT_TRUE(combined);
    // The normal fills the colour channels and the displacement, 40, goes into alpha.
    EXPECT_EQ(std::vector<std::uint8_t>(bytesOf(combined->texture), bytesOf(combined->texture) + 4),
              (std::vector<std::uint8_t>{128, 128, 128, 40}));
}

TEST(MaterialPacking, TransmissionConversion) {
    Material value;
    value.setValue(Transmission, {0.5, 0, 0, 0});
    value.setValue(BaseColor, {1, 1, 1, 1});
    EXPECT_TRUE(value.convertTransmission());
    // Transmission 0.5 becomes alpha 1 - 0.5, and the transmission factor is removed.
    EXPECT_EQ(*value.findValue(BaseColor), (Material::Value{1, 1, 1, 0.5}));
    EXPECT_EQ(value.alphaMode, Material::Blend);
    EXPECT_EQ(value.findValue(Transmission), nullptr);

    Material full;
    full.setValue(Transmission, {1, 0, 0, 0});
    EXPECT_TRUE(full.convertTransmission());
    // Full transmission would give alpha 0, but alpha is held at 0.2 or more. The missing base
    // colour counts as white.
    EXPECT_EQ(*full.findValue(BaseColor), (Material::Value{1, 1, 1, 0.2}));

    Material none;
    EXPECT_TRUE(none.convertTransmission());
    EXPECT_EQ(none.alphaMode, Material::Opaque);

    Material textured;
    auto samples = std::make_shared<Texture>(2, 1, TextureImage::R8);
    static_cast<std::uint8_t*>(samples->image->imageNoLoad().data)[0] = 255;
    static_cast<std::uint8_t*>(samples->image->imageNoLoad().data)[1] = 100;
    textured.setTexture(Transmission, samples, 0, {});
    EXPECT_TRUE(textured.convertTransmission());
    auto base = textured.getTexture(BaseColor);
    ASSERT_TRUE(base);
    // The same floor in bytes: texel 255 gives 0.2 x 255 = 51, while texel 100 gives 255 - 100 =
    // 155.
    EXPECT_EQ(bytesOf(base)[3], 51);
    EXPECT_EQ(bytesOf(base)[7], 155);
    EXPECT_EQ(bytesOf(base)[0], 255);
    EXPECT_EQ(textured.getTexture(Transmission), nullptr);

    Material apart;
    // The two textures use different coordinate sets, so the conversion reports failure and keeps
    // the transmission texture, yet the alpha mode still changes to Blend.
    apart.setTexture(Transmission, samples, 1, {});
    apart.setTexture(BaseColor, filled(2, 1, TextureImage::RGB8, 5), 0, {});
    EXPECT_FALSE(apart.convertTransmission());
    EXPECT_EQ(apart.alphaMode, Material::Blend);
    EXPECT_TRUE(apart.getTexture(Transmission));
}

} // namespace
} // namespace tsnx
