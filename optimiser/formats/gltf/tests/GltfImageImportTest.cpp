// Images of a glTF import are decoded when their pixels are first needed:
// the import reads each header, the material's channel splits wait for the
// pixels of their source, and the pixels come out as an import that decoded
// at once would have made them.
#include "gltf/GltfImport.h"
#include "gltf/tests/GltfTestDocuments.h"
#include "testsupport/CapturedLog.h"

#include <gtest/gtest.h>
#include <lodepng.h>

namespace tsnx {
namespace {

// Image 0: 2 x 1 RGB, 8 bits; image 1: 2 x 1 grey and alpha, 16 bits.
std::vector<std::uint8_t> pngs(std::vector<std::uint8_t>& bin, std::string& views, bool truncateFirst) {
    std::vector<std::uint8_t> rgb, greyAlpha;
    lodepng::encode(rgb, std::vector<unsigned char>{10, 20, 30, 40, 50, 60}, 2, 1, LCT_RGB, 8);
    // Grey 0x1234 then 0xABFF, alpha 0xFF00 then 0x0101 (big-endian samples).
    lodepng::encode(greyAlpha, std::vector<unsigned char>{0x12, 0x34, 0xFF, 0x00, 0xAB, 0xFF, 0x01, 0x01}, 2, 1,
                    LCT_GREY_ALPHA, 16);
    if (truncateFirst) rgb.resize(rgb.size() - 20); // the header is whole, the pixel data is not
    for (const auto* png : {&rgb, &greyAlpha}) {
        while (bin.size() % 4) bin.push_back(0);
        if (!views.empty()) views += ",";
        views += R"({"buffer":0,"byteOffset":)" + std::to_string(bin.size()) + R"(,"byteLength":)" + std::to_string(png->size()) + "}";
        bin.insert(bin.end(), png->begin(), png->end());
    }
    return bin;
}

std::vector<std::uint8_t> texturedGlb(bool truncateFirst) {
    std::vector<std::uint8_t> bin;
    std::string views;
    pngs(bin, views, truncateFirst);
    const std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string((bin.size() + 3) / 4 * 4) +
        R"(}],"bufferViews":[)" + views +
        R"(],"images":[{"bufferView":0,"mimeType":"image/png"},{"bufferView":1,"mimeType":"image/png"}],)"
        R"("textures":[{"source":0},{"source":1}],)"
        R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":1},"metallicRoughnessTexture":{"index":0}}}],)"
        R"("scenes":[{"nodes":[]}]})";
    return test::makeGlb(json, bin);
}

const std::uint8_t* bytesOf(const TextureImage::Image& record) { return static_cast<const std::uint8_t*>(record.data); }

TEST(GltfImageImport, PixelsAreDecodedWhenFirstNeeded) {
    Asset asset;
    test::CapturedLog log;
    const std::vector<std::uint8_t> glb = texturedGlb(false);
    ASSERT_TRUE(importGLTFFromMemory(glb.data(), glb.size(), asset, true, "", false)) << log.text();
    const Material& m = *asset.materials[0];
    const auto base = m.getTexture(BaseColor), roughness = m.getTexture(Roughness), metallic = m.getTexture(Metallic);
    ASSERT_TRUE(base && roughness && metallic);
    // Nothing is decoded yet; sizes, formats and sources are known.
    for (const auto& texture : {base, roughness, metallic}) {
        EXPECT_TRUE(texture->image->pixelsDeferred());
        EXPECT_EQ(texture->image->width(), 2u);
        EXPECT_EQ(texture->image->height(), 1u);
        EXPECT_EQ(texture->image->source.kind, TextureImage::ImageSource::Memory);
    }
    EXPECT_EQ(base->image->pixelFormat(), TextureImage::RGBA8);
    EXPECT_EQ(base->image->source.format, "png");
    EXPECT_EQ(roughness->image->usedChannels, 2);
    EXPECT_EQ(metallic->image->usedChannels, 4);

    // The 16-bit grey and alpha keep their high bytes, grey in r, g and b.
    const TextureImage::Image& rgba = base->image->image();
    ASSERT_NE(rgba.data, nullptr);
    const std::vector<std::uint8_t> expected{0x12, 0x12, 0x12, 0xFF, 0xAB, 0xAB, 0xAB, 0x01};
    EXPECT_EQ(std::vector<std::uint8_t>(bytesOf(rgba), bytesOf(rgba) + 8), expected);
    // The channel splits of the packed texture: green and blue.
    const TextureImage::Image& g = roughness->image->image();
    const TextureImage::Image& b = metallic->image->image();
    ASSERT_TRUE(g.data && b.data);
    EXPECT_EQ(g.format, TextureImage::R8);
    EXPECT_EQ(bytesOf(g)[0], 20);
    EXPECT_EQ(bytesOf(g)[1], 50);
    EXPECT_EQ(bytesOf(b)[0], 30);
    EXPECT_EQ(bytesOf(b)[1], 60);
    EXPECT_EQ(log.text(), "");
}

TEST(GltfImageImport, AnImageWhosePixelsCannotBeDecodedEndsEmpty) {
    Asset asset;
    test::CapturedLog log;
    const std::vector<std::uint8_t> glb = texturedGlb(true);
    ASSERT_TRUE(importGLTFFromMemory(glb.data(), glb.size(), asset, true, "", false)) << log.text();
    const auto roughness = asset.materials[0]->getTexture(Roughness);
    ASSERT_TRUE(roughness);
    EXPECT_FALSE(roughness->image->load());
    EXPECT_EQ(roughness->image->state, TextureImage::Failed);
    EXPECT_EQ(roughness->image->imageNoLoad().data, nullptr);
    EXPECT_EQ(roughness->image->imageNoLoad().width, 0u);
    // The other image is untouched by its neighbour's failure.
    EXPECT_TRUE(asset.materials[0]->getTexture(BaseColor)->image->load());
}

// A JPEG whose frame asks for far more pixels than its bytes can code (the
// decoder would fill the missing data with zeros, hundreds of megabytes of
// them) is not read, and the import says why; the model is read without it.
TEST(GltfImageImport, AJpegFrameLargerThanItsBytesCanHoldIsNotRead) {
    // SOI, a baseline frame of 2784 x 65503 pixels and three components, EOI.
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xDF, 0x0A, 0xE0, 0x03, 0x01,
                                         0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9};
    const std::string json = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":24}],)"
                             R"("bufferViews":[{"buffer":0,"byteLength":)" + std::to_string(jpeg.size()) + "}],"
                             R"("images":[{"bufferView":0,"mimeType":"image/jpeg"}],"textures":[{"source":0}],)"
                             R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
                             R"("scenes":[{"nodes":[]}]})";
    std::vector<std::uint8_t> bin = jpeg;
    bin.resize(24, 0);
    const std::vector<std::uint8_t> glb = test::makeGlb(json, bin);
    Asset asset;
    test::CapturedLog log;
    ASSERT_TRUE(importGLTFFromMemory(glb.data(), glb.size(), asset, true, "", false)) << log.text();
    EXPECT_NE(log.text().find("glTF image 0 is not read: its header declares 2784 x 65503 pixels, more than its " +
                              std::to_string(jpeg.size()) + " bytes can hold."),
              std::string::npos)
        << log.text();
    const auto base = asset.materials.empty() ? nullptr : asset.materials[0]->getTexture(BaseColor);
    EXPECT_TRUE(!base || !base->image || !base->image->load()) << log.text();
}

} // namespace
} // namespace tsnx
