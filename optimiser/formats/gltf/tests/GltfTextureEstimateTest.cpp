// The texture size estimate against the images the GLB writer stores: the
// packings it makes of several slot textures, the images it shrinks to the
// export side and the source bytes it keeps.
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "gltf/tests/GltfTestAssets.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace tsnx {
namespace {

using TexturePtr = std::shared_ptr<Texture>;

struct ExportSideScope {
    ExportSideScope(int id, std::int32_t value) : setting(getIntSetting(id)), saved(setting->value) {
        setting->value = value;
    }
    ~ExportSideScope() { setting->value = saved; }
    IntSetting* setting;
    std::int32_t saved;
};

// A side x side image of noise in the format (R8, RGB8 or RGBA8).
TexturePtr noisyTexture(std::uint64_t side, std::int32_t format, std::uint32_t seed) {
    auto image = std::make_shared<TextureImage>(side, side, format, TextureImage::kFormatMask);
    auto* pixels = static_cast<std::uint8_t*>(image->imageNoLoad().data);
    const std::uint64_t bytes = side * side * TextureImage::formatBytes(format);
    for (std::uint64_t i = 0; i < bytes; ++i) pixels[i] = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    return std::make_shared<Texture>(image, TextureSampler{});
}

// The textured quad with one material that setUp fills.
Asset quadWithMaterial(const std::function<void(Material&)>& setUp) {
    Asset asset = test::quadAsset();
    setUp(*asset.materials[0]);
    return asset;
}

std::vector<std::uint8_t> readGlbFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t glbWord(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
}

// The bytes of the image buffer views of a GLB, and the image count.
std::uint64_t storedImageBytes(const std::string& path, std::size_t& images) {
    const std::vector<std::uint8_t> glb = readGlbFile(path);
    images = 0;
    if (glb.size() < 20) {
        ADD_FAILURE() << "no GLB at " << path;
        return 0;
    }
    picojson::value json;
    EXPECT_EQ(picojson::parse(json, std::string(glb.begin() + 20, glb.begin() + 20 + glbWord(glb, 12))), "");
    if (!json.contains("images")) return 0;
    const picojson::array& views = json.get("bufferViews").get<picojson::array>();
    std::uint64_t bytes = 0;
    for (const picojson::value& image : json.get("images").get<picojson::array>()) {
        ++images;
        bytes += std::uint64_t(views.at(std::size_t(image.get("bufferView").get<double>())).get("byteLength").get<double>());
    }
    return bytes;
}

// Occlusion, roughness and metallic as three textures of their own, of
// different sizes: the writer makes one image of the largest size from them.
void separateOcclusionRoughnessMetallicMaps(Material& m) {
    m.setTexture(Roughness, noisyTexture(64, TextureImage::R8, 1), 0, {});
    m.setTexture(Metallic, noisyTexture(32, TextureImage::R8, 2), 0, {});
    m.setTexture(Occlusion, noisyTexture(16, TextureImage::R8, 3), 0, {});
}

TEST(GltfTextureEstimate, FollowsTheImagesTheWriterStores) {
    test::ScratchDirectory dir("gltf_texture_estimate");
    const std::string corpus = TSN_GLTF_TEST_DIR "/../fuzz/corpus/";
    struct Case {
        const char* name;
        std::function<void(Asset&)> make;
        std::size_t images; // stored by the writer
        bool limitBaseColor = false; // base colour images at most 32 pixels wide and high
    };
    const Case cases[] = {
        {"occlusion, roughness and metallic in one image",
         [](Asset& a) {
             a = quadWithMaterial([](Material& m) {
                 separateOcclusionRoughnessMetallicMaps(m);
                 m.packedLayout = Material::OcclusionRoughnessMetallic;
             });
         },
         1},
        {"metallic with roughness in one image, occlusion apart",
         [](Asset& a) { a = quadWithMaterial(separateOcclusionRoughnessMetallicMaps); }, 2},
        {"specular with glossiness and clearcoat with its roughness",
         [](Asset& a) {
             a = quadWithMaterial([](Material& m) {
                 m.setTexture(Specular, noisyTexture(32, TextureImage::RGB8, 4), 0, {});
                 m.setTexture(Glossiness, noisyTexture(64, TextureImage::R8, 5), 0, {});
                 m.setTexture(Clearcoat, noisyTexture(64, TextureImage::R8, 6), 0, {});
                 m.setTexture(ClearcoatRoughness, noisyTexture(16, TextureImage::R8, 7), 0, {});
             });
         },
         2},
        {"base colour beyond the export side",
         [](Asset& a) {
             a = quadWithMaterial([](Material& m) { m.setTexture(BaseColor, noisyTexture(128, TextureImage::RGB8, 8), 0, {}); });
         },
         1, true},
        {"armchair.glb", [&](Asset& a) { ASSERT_TRUE(importGLTF(corpus + "armchair.glb", a, true)); }, 3},
        {"helmet.glb", [&](Asset& a) { ASSERT_TRUE(importGLTF(TSN_GLTF_TEST_DIR "/data/helmet.glb", a, true)); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ExportSideScope> side;
        if (c.limitBaseColor) side = std::make_unique<ExportSideScope>(IntSettingId::ExportMaxBaseColorMapResolution, 32);
        Asset asset;
        c.make(asset);
        const std::uint64_t estimate = estimateTextureExportSize(asset);
        const std::string file = dir.file("estimate.glb");
        ASSERT_TRUE(exportGLTF(asset, file, "", true, false, GeoCompressionOptions()));
        std::size_t images = 0;
        const std::uint64_t stored = storedImageBytes(file, images);
        EXPECT_EQ(images, c.images);
        EXPECT_GT(stored, 0u);
        // The estimate encodes the images the writer stores, as it does.
        EXPECT_EQ(estimate, stored);
    }
}

// A packed image's bytes go to the textures it is made from by their pixel
// counts; every byte is counted once, and sizes the caller gives are reused
// only for images whose textures all have one.
TEST(GltfTextureEstimate, SplitsPackedImagesAmongTheirTextures) {
    Asset asset = quadWithMaterial([](Material& m) {
        separateOcclusionRoughnessMetallicMaps(m);
        m.packedLayout = Material::OcclusionRoughnessMetallic;
        m.setTexture(Emissive, noisyTexture(16, TextureImage::RGB8, 9), 0, {});
    });
    const Material& material = *asset.materials[0];
    const TexturePtr roughness = material.getTexture(Roughness), metallic = material.getTexture(Metallic),
                     occlusion = material.getTexture(Occlusion), emissive = material.getTexture(Emissive);
    TextureSizeMap sizes;
    const std::uint64_t total = estimateTextureExportSizes(asset, sizes);
    ASSERT_EQ(sizes.size(), 4u);
    const std::uint64_t packed = sizes.at(roughness) + sizes.at(metallic) + sizes.at(occlusion);
    EXPECT_EQ(total, packed + sizes.at(emissive));
    // 64², 32² and 16² pixels: 16, 4 and 1 parts of 21, in whole bytes.
    EXPECT_NEAR(double(sizes.at(roughness)), double(packed) * 16 / 21, 1.0);
    EXPECT_NEAR(double(sizes.at(metallic)), double(packed) * 4 / 21, 1.0);
    EXPECT_NEAR(double(sizes.at(occlusion)), double(packed) * 1 / 21, 1.0);

    // All three given: the packed image is not measured again.
    TextureSizeMap given{{roughness, 5}, {metallic, 6}, {occlusion, 7}};
    EXPECT_EQ(estimateTextureExportSizes(asset, given), 18 + sizes.at(emissive));
    EXPECT_EQ(given.at(roughness), 5u);

    // One of them unknown (or 0): the packed image is measured, and the given
    // parts are replaced, not added to.
    for (const std::uint64_t metallicGiven : {std::uint64_t(0), std::uint64_t(99)}) {
        TextureSizeMap partial{{roughness, 5}, {occlusion, 7}};
        if (metallicGiven) partial[metallic] = metallicGiven;
        if (metallicGiven) partial.erase(occlusion);
        EXPECT_EQ(estimateTextureExportSizes(asset, partial), total);
        for (const TexturePtr& t : {roughness, metallic, occlusion, emissive}) EXPECT_EQ(partial.at(t), sizes.at(t));
    }
}

// Slot textures the writer stores no image for count 0 but have an entry,
// and an asset whose UVs do not allow textures stores none.
TEST(GltfTextureEstimate, TexturesWithoutStoredImages) {
    const ExportSideScope noEmissive(IntSettingId::ExportMaxEmissiveMapResolution, 0);
    Asset asset = quadWithMaterial([](Material& m) {
        m.setTexture(Emissive, noisyTexture(16, TextureImage::RGB8, 10), 0, {});
        m.setTexture(BaseColor, noisyTexture(16, TextureImage::RGB8, 11), 0, {});
    });
    const TexturePtr emissive = asset.materials[0]->getTexture(Emissive);
    TextureSizeMap sizes;
    const std::uint64_t total = estimateTextureExportSizes(asset, sizes);
    EXPECT_EQ(sizes.at(emissive), 0u);
    EXPECT_GT(total, 0u);
    EXPECT_EQ(total, sizes.at(asset.materials[0]->getTexture(BaseColor)));

    asset.meshes[0]->getUVIndices(0)->resize(3);
    sizes.clear();
    EXPECT_EQ(estimateTextureExportSizes(asset, sizes), 0u);
    EXPECT_EQ(sizes.size(), 2u);
}

} // namespace
} // namespace tsnx
