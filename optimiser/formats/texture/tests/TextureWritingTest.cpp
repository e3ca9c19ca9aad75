/*
 * Writes small 2x2 images through the texture export calls, reads the files back and checks their
 * bytes, decoded pixels or header fields. The first tests cover the choice of encoder from the
 * file extension, the warnings it logs and the Basis output. The last two cover
 * exportTextureImage, which either copies the source's own bytes or encodes the pixels again.
 * Those two change usedChannels and the source's channel mask on one shared image between calls,
 * so the order of their steps matters.
 */
#include "texture/TextureWriting.h"

#include "TextureTestSupport.h"
#include "material/ExportTextures.h"
#include "texture/Ktx2Decoding.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <filesystem>

namespace tsnx {
namespace {

namespace fs = std::filesystem;
using test::CapturedLog;
using test::OwnedRecord;
using test::readBytes;

// Four RGBA pixels, row by row, with alphas 255, 128, 255 and 0. The mix lets the tests tell a
// kept alpha from a dropped one.
const std::vector<std::uint8_t> kRgba{200, 10, 20, 255, 30, 40, 50, 128, 60, 70, 80, 255, 90, 100, 110, 0};

TEST(TextureWriting, ByExtension) {
    test::ScratchFolder folder("tsn_texture_writing_ext");
    OwnedRecord<std::uint8_t> image(2, 2, TextureImage::RGBA8, kRgba);
    CapturedLog log;

    // The folder is created; the PNG holds the pixels; the size is reported.
    TextureIO::WrittenImageInfo info;
    ASSERT_TRUE(TextureIO::writeImageFileIn(folder.path(), "maps/albedo.png", image.image, ExportBaseColor, &info, false));
    const auto png = readBytes(folder.file("maps/albedo.png"));
    std::uint32_t width = 0, height = 0;
    // PNG is lossless, so even the colour 90, 100, 110 under the fully transparent last pixel has
    // to survive.
    EXPECT_EQ(test::decodePngRgba(png, width, height), kRgba);
    EXPECT_EQ(info.storedSize, png.size());

    // Upper-case and missing extensions fall back to PNG under the given name.
    for (const char* name : {"photo.JPG", "noext"}) {
        const std::string path = folder.file(name);
        ASSERT_TRUE(TextureIO::writeImageFile(path, image.image, ExportBaseColor, nullptr, false));
        // PNG colour type 6 is RGB with alpha, so the fallback must keep the alpha channel.
        EXPECT_EQ(test::pngColorType(readBytes(path)), 6) << name;
    }
    // The message quotes the extension in the case it was given. The match is case-sensitive:
    // "JPG" falls back here, while "a.jpg" below is written as JPEG.
    EXPECT_NE(log.text().find("WARNING: Trying to export image to file \"" + folder.file("photo.JPG") +
                              "\", but image format of filename extension \"JPG\" is not supported (or not given). "
                              "Fallback to PNG export.\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("extension \"\" is not supported"), std::string::npos);

    ASSERT_TRUE(TextureIO::writeImageFile(folder.file("a.jpg"), image.image, ExportBaseColor, nullptr, false));
    const auto jpeg = readBytes(folder.file("a.jpg"));
    ASSERT_GE(jpeg.size(), 2u);
    // Every JPEG stream starts with the marker bytes FF D8.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(log.text().find("JPEG, alpha"), std::string::npos); // the encoders run quietly

    TextureImage::Image empty;
    // An image without pixels is refused before a file appears under the name.
    EXPECT_FALSE(TextureIO::writeImageFile(folder.file("empty.png"), empty, ExportBaseColor, nullptr, false));
    EXPECT_FALSE(fs::exists(folder.file("empty.png")));
}

TEST(TextureWriting, BmpAndTgaDropAlpha) {
    test::ScratchFolder folder("tsn_texture_writing_bmp");
    OwnedRecord<std::uint8_t> transparent(2, 2, TextureImage::RGBA8, kRgba);
    std::vector<std::uint8_t> opaquePixels = kRgba;
    // Alpha sits at bytes 3, 7, 11 and 15; setting just those leaves the colours equal to the
    // transparent image's.
    for (std::size_t a = 3; a < opaquePixels.size(); a += 4) opaquePixels[a] = 255;
    OwnedRecord<std::uint8_t> opaque(2, 2, TextureImage::RGBA8, opaquePixels);

    for (const char* format : {"bmp", "tga"}) {
        const std::string upper = format == std::string("bmp") ? "BMP" : "TGA";
        CapturedLog log;
        const std::string first = folder.file(std::string("t.") + format), second = folder.file(std::string("o.") + format);
        ASSERT_TRUE(TextureIO::writeImageFile(first, transparent.image, ExportBaseColor, nullptr, false));
        EXPECT_EQ(log.text(), "WARNING: Saving RGBA file to " + upper + ", alpha component will be ignored.\n");
        ASSERT_TRUE(TextureIO::writeImageFile(second, opaque.image, ExportBaseColor, nullptr, false));
        // The log still holds the first write's text, so equality here means the opaque image
        // added no warning of its own.
        EXPECT_EQ(log.text(), "WARNING: Saving RGBA file to " + upper + ", alpha component will be ignored.\n");
        // Identical files show that alpha is dropped, not blended into the colours.
        EXPECT_EQ(readBytes(first), readBytes(second)) << format;

        int width = 0, height = 0, channels = 0;
        // Asking for 0 channels makes stb report the number stored in the file, which the check
        // for 3 relies on.
        stbi_uc* pixels = stbi_load(first.c_str(), &width, &height, &channels, 0);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(channels, 3);
        // stb returns RGB from the top-left pixel on, so this catches swapped red and blue as well
        // as flipped rows.
        EXPECT_EQ(std::vector<std::uint8_t>(pixels, pixels + 3), (std::vector<std::uint8_t>{200, 10, 20}));
        stbi_image_free(pixels);
    }
    const auto bmp = readBytes(folder.file("t.bmp"));
    ASSERT_GT(bmp.size(), 30u);
    EXPECT_EQ(bmp[28], 24); // bits per pixel
    // The 54 bytes are the 14-byte file header and the 40-byte info header, which gives 70 bytes
    // in total.
    EXPECT_EQ(bmp.size(), 54u + 2 * 8);  // two rows of 6 bytes padded to 8
}

// Offset of the colour model byte of a KTX2 file's data format descriptor.
std::size_t ktxColorModelOffset(const std::vector<std::uint8_t>& file) {
    // The KTX2 header stores the descriptor's offset as a little-endian 32-bit number at byte 48.
    // The three low bytes read here cover offsets below 16 MiB.
    const std::size_t dfd = std::size_t(file[48]) | std::size_t(file[49]) << 8 | std::size_t(file[50]) << 16;
    // Skips the 4-byte total size and the first 8 bytes of the descriptor block. A descriptor at
    // byte 104 gives 116.
    return dfd + 12;
}

TEST(TextureWriting, KtxWordsWriteBasisFiles) {
    test::ScratchFolder folder("tsn_texture_writing_ktx");
    OwnedRecord<std::uint8_t> image(2, 2, TextureImage::RGBA8, kRgba);
    CapturedLog log;
    const std::string path = folder.file("a.ktx2");
    TextureIO::WrittenImageInfo info;
    ASSERT_TRUE(TextureIO::writeImageFile(path, image.image, ExportBaseColor, &info, true));
    EXPECT_EQ(log.text(), "");
    const auto bytes = readBytes(path);
    EXPECT_EQ(info.storedSize, bytes.size());
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0, height = 0, element = 0;
    ASSERT_TRUE(TextureIO::decodeKtx2(path, "", bytes.data(), std::int32_t(bytes.size()), pixels, width, height, element));
    // Only the size is compared, not the pixels, because ETC1S is lossy.
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(bytes[ktxColorModelOffset(bytes)], 163) << "ETC1S";

    // A kind configured "ktx-basis-uastc" is written as UASTC.
    test::FormatSetting uastc("export:normalMapFormat", "ktx-basis-uastc");
    const std::string normal = folder.file("n.ktx2");
    // The kind has to be ExportNormal, as the setting above names the normal map format. The last
    // argument is false here, unlike in the first write.
    ASSERT_TRUE(TextureIO::writeImageFile(normal, image.image, ExportNormal, nullptr, false));
    const auto normalBytes = readBytes(normal);
    EXPECT_EQ(normalBytes[ktxColorModelOffset(normalBytes)], 166) << "UASTC";
}

TEST(TextureWriting, CopyThroughOfFileSources) {
    test::ScratchFolder folder("tsn_texture_writing_copy");
    const std::string source = folder.file("wood.png");
    // The stride of 8 is two pixels of 4 bytes. The file is encoded by stb directly, and the
    // inequality checks below rely on the exporter's own PNG encoding giving different bytes.
    ASSERT_TRUE(stbi_write_png(source.c_str(), 2, 2, 4, kRgba.data(), 8));
    const auto original = readBytes(source);
    const std::string out = folder.file("out");

    auto loaded = std::make_shared<TextureImage>(source, false);
    ASSERT_TRUE(loaded->load());
    TextureIO::WrittenImageInfo info;
    ASSERT_TRUE(TextureIO::exportTextureImage(out, "copy.png", loaded, ExportBaseColor, &info, false, true));
    EXPECT_EQ(readBytes(out + "/copy.png"), original);
    EXPECT_EQ(info.source.kind, TextureImage::ImageSource::File);
    EXPECT_EQ(info.source.path, source);
    EXPECT_EQ(info.storedSize, original.size());

    // Re-encoded: copying not allowed, another format word, unknown channels,
    // or colour channels the source does not have.
    ASSERT_TRUE(TextureIO::exportTextureImage(out, "encoded.png", loaded, ExportBaseColor, nullptr, false, false));
    EXPECT_NE(readBytes(out + "/encoded.png"), original);
    ASSERT_TRUE(TextureIO::exportTextureImage(out, "encoded.jpg", loaded, ExportBaseColor, nullptr, false, true));
    // A PNG starts with 0x89, so 0xFF rules out a plain copy under the new name.
    EXPECT_EQ(readBytes(out + "/encoded.jpg")[0], 0xFF);
    // Zero stands for channels that are not known, which is enough to rule out the copy.
    loaded->usedChannels = 0;
    ASSERT_TRUE(TextureIO::exportTextureImage(out, "unknown.png", loaded, ExportBaseColor, nullptr, false, true));
    EXPECT_NE(readBytes(out + "/unknown.png"), original);
    loaded->usedChannels = 15;
    // With usedChannels back at 15, only the source mask differs: it offers bit 1, while bits 2, 4
    // and 8 are also wanted.
    loaded->source.channelMask = 1;
    ASSERT_TRUE(TextureIO::exportTextureImage(out, "grey.png", loaded, ExportBaseColor, nullptr, false, true));
    EXPECT_NE(readBytes(out + "/grey.png"), original);
    // Restored so that the exports below qualify for copying again; otherwise they would encode
    // over the source.
    loaded->source.channelMask = 15;

    // Exporting onto the source file itself leaves it intact.
    ASSERT_TRUE(TextureIO::exportTextureImage(folder.path(), "wood.png", loaded, ExportBaseColor, nullptr, false, true));
    EXPECT_EQ(readBytes(source), original);
    // The "/./" spells the same file differently, so comparing the two paths as plain text would
    // not notice that source and target are one.
    ASSERT_TRUE(TextureIO::exportTextureImage(folder.path() + "/./", "wood.png", loaded, ExportBaseColor, nullptr, false,
                                              true));
    EXPECT_EQ(readBytes(source), original);
}

TEST(TextureWriting, CopyThroughOfMemorySources) {
    test::ScratchFolder folder("tsn_texture_writing_memory");
    // These bytes are no valid PNG, so finding them in the output proves that they were copied
    // without being decoded.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'p', 'n', 'g'});
    OwnedRecord<std::uint8_t> pixels(2, 2, TextureImage::RGBA8, kRgba);
    auto held = std::make_shared<TextureImage>(pixels.image);
    // The declared format matches the ".png" target and mask 15 covers the used channels set next,
    // so the copy is allowed.
    held->setSource(bytes, "png", 15);
    held->usedChannels = 15;

    TextureIO::WrittenImageInfo info;
    ASSERT_TRUE(TextureIO::exportTextureImage(folder.path(), "glb.png", held, ExportBaseColor, &info, false, true));
    EXPECT_EQ(readBytes(folder.file("glb.png")), *bytes);
    // Shared pointers compare by identity: the info must refer to this very buffer, not to an
    // equal one.
    EXPECT_EQ(info.source.data, bytes);
    EXPECT_EQ(info.storedSize, bytes->size());

    held->usedChannels = 7; // a channel was removed: encoded again
    ASSERT_TRUE(TextureIO::exportTextureImage(folder.path(), "changed.png", held, ExportBaseColor, nullptr, false, true));
    // A real PNG header can only come from the held pixels, since the source bytes have none.
    EXPECT_EQ(test::pngColorType(readBytes(folder.file("changed.png"))), 6);
}

} // namespace
} // namespace tsnx
