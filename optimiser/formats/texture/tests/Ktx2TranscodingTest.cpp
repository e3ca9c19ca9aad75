/*
 * Holds the KTX2 decoder against PNGs that a reference tool unpacked from the same files. The
 * comparison tests load a container with readReference, transcode one image of it and measure the
 * RGBA bytes against the matching PNG with maxChannelDifference, so the .ktx2 files and the PNGs
 * named after them must lie together in the reference folder. Other tests spoil a good container
 * in memory, or the bytes of its file, and expect a refusal or at least a return. The last group
 * goes through decodeKtx2, which picks its files by name and media type before it decodes.
 */
#include "TextureTestSupport.h"
#include "texture/Ktx2Decoding.h"
#include "texture/ktx2/Ktx2Container.h"
#include "texture/ktx2/Ktx2DataFormat.h"
#include "texture/ktx2/Ktx2Transcoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tsnx::Ktx2 {
namespace {

// The build must define the macro as a string. The DecodeKtx2 tests further down also read this
// constant, through the Ktx2 namespace.
const std::string kReferenceDir = TSN_BASIS_REFERENCE_DIR;

// A file that cannot be opened gives an empty vector and no error here, so a missing reference
// shows up in the caller's checks.
std::vector<std::uint8_t> referenceBytes(const std::string& name) { return test::readBytes(kReferenceDir + "/" + name); }

// Uses EXPECT because ASSERT cannot be used in a function that returns a value: after a failed
// read the test goes on with whatever the container holds. The file bytes are gone when this
// returns; the container keeps its own.
Container readReference(const std::string& name) {
    const std::vector<std::uint8_t> bytes = referenceBytes(name);
    Container container;
    std::string error;
    EXPECT_TRUE(readContainer(bytes.data(), bytes.size(), container, error)) << name << ": " << error;
    return container;
}

// RGBA8 of a reference PNG written by the reference tool's -unpack.
std::vector<std::uint8_t> referencePixels(const std::string& name, std::uint32_t& width, std::uint32_t& height) {
    // When the PNG cannot be decoded, the result is empty and width and height stay as the caller
    // set them. Callers start them at 0, so their size checks then fail.
    return test::decodePngRgba(referenceBytes(name), width, height);
}

// Largest absolute difference in one channel of two interleaved RGBA buffers, channel being 0 to
// 3. The bytes are subtracted as ints, so 251 against 255 gives 4 and does not wrap. The loop ends
// with the shorter buffer and two empty ones give 0, so callers must compare the sizes first.
int maxChannelDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int channel) {
    int worst = 0;
    for (std::size_t i = channel; i < a.size() && i < b.size(); i += 4) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

TEST(Ktx2Transcoding, Etc1sColourEqualsTheReferenceAtEveryLevel) {
    struct Case {
        const char* file;
        std::uint32_t levels;
    };
    // The level counts are those of full mip chains: width 37 halves to 18, 9, 4, 2 and 1, which
    // makes 6 levels, and 19 to 9, 4, 2 and 1, which makes 5.
    const Case cases[] = {{"etc1s_rgb_37x23_mips", 6}, {"etc1s_grey_19x17_mips", 5}, {"etc1s_rgba_40x32", 1}};
    for (const Case& c : cases) {
        const Container container = readReference(std::string(c.file) + ".ktx2");
        ASSERT_EQ(container.levels.size(), c.levels) << c.file;
        for (std::uint32_t level = 0; level < c.levels; ++level) {
            SCOPED_TRACE(std::string(c.file) + " level " + std::to_string(level));
            DecodedImage image;
            std::string error;
            ASSERT_TRUE(transcodeImage(container, level, 0, 0, image, error)) << error;
            std::uint32_t width = 0, height = 0;
            const std::vector<std::uint8_t> expected =
                referencePixels(std::string(c.file) + ".etc1_rgb.L" + std::to_string(level) + ".png", width, height);
            ASSERT_EQ(image.width, width);
            ASSERT_EQ(image.height, height);
            ASSERT_EQ(image.rgba.size(), expected.size());
            // Compares the three colour channels alone; the alpha slice has a test of its own
            // below, with a tolerance.
            for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(maxChannelDifference(image.rgba, expected, channel), 0);
        }
    }
}

// A texture video: layer 1 is a P-frame that skips the blocks it shares
// with layer 0.
TEST(Ktx2Transcoding, Etc1sVideoFramesEqualTheReference) {
    const Container container = readReference("etc1s_video_64x64.ktx2");
    ASSERT_EQ(container.layerCount, 2u);
    ASSERT_NE(findKeyValue(container, "KTXanimData"), nullptr);
    // Each turn starts with an empty image and hands over just the container and the layer number.
    // The blocks that layer 1 skips therefore cannot be taken from the picture the turn before
    // produced.
    for (std::uint32_t layer = 0; layer < 2; ++layer) {
        SCOPED_TRACE(layer);
        DecodedImage image;
        std::string error;
        ASSERT_TRUE(transcodeImage(container, 0, layer, 0, image, error)) << error;
        std::uint32_t width = 0, height = 0;
        const std::vector<std::uint8_t> expected =
            referencePixels("etc1s_video_64x64.etc1_rgb.F" + std::to_string(layer) + ".png", width, height);
        ASSERT_EQ(image.rgba.size(), expected.size());
        for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(maxChannelDifference(image.rgba, expected, channel), 0);
    }
}

TEST(Ktx2Transcoding, Etc1sAlphaSliceWithinTheReferenceTranscodes) {
    const Container container = readReference("etc1s_rgba_40x32.ktx2");
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(transcodeImage(container, 0, 0, 0, image, error)) << error;
    // The reference has no lossless alpha output: its ASTC and BC7 transcodes
    // of the alpha slice differ from the slice by a few levels.
    for (const char* tag : {"astc_rgba", "bc7_rgba"}) {
        std::uint32_t width = 0, height = 0;
        const std::vector<std::uint8_t> expected =
            referencePixels(std::string("etc1s_rgba_40x32.") + tag + ".L0.png", width, height);
        ASSERT_EQ(expected.size(), image.rgba.size()) << tag;
        // The tolerance of 4 allows for the loss in the reference's own transcodes, so a
        // difference here need not come from the slice.
        EXPECT_LE(maxChannelDifference(image.rgba, expected, 3), 4) << tag;
    }
    // Opaque files decode with alpha 255.
    const Container opaque = readReference("etc1s_rgb_37x23_mips.ktx2");
    // The image still holds the 40 x 32 picture from above, so this call must also replace old
    // contents. The loop then starts at byte 3, the first alpha value, and steps from pixel to
    // pixel.
    ASSERT_TRUE(transcodeImage(opaque, 0, 0, 0, image, error)) << error;
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], 255);
}

// UASTC decodes exactly as the reference's lossless ASTC transcode: raw and
// zstd-supercompressed levels, with and without rate-distortion coding.
TEST(Ktx2Transcoding, UastcEqualsTheReferenceAtEveryLevel) {
    struct Case {
        const char* file;
        std::uint32_t levels;
    };
    const Case cases[] = {{"uastc_rgb_37x23_mips", 6}, {"uastc_rgba_40x32_rdo_zstd", 1}, {"uastc_rgb_64x64_raw", 1},
                          {"ref_uastc_photo_128", 1}, {"ref_uastc_decal_128", 1}};
    for (const Case& c : cases) {
        const Container container = readReference(std::string(c.file) + ".ktx2");
        // A file may hold more levels than the table names; the loop compares the first c.levels
        // of them.
        ASSERT_GE(container.levels.size(), c.levels) << c.file;
        for (std::uint32_t level = 0; level < c.levels; ++level) {
            SCOPED_TRACE(std::string(c.file) + " level " + std::to_string(level));
            DecodedImage image;
            std::string error;
            ASSERT_TRUE(transcodeImage(container, level, 0, 0, image, error)) << error;
            std::uint32_t width = 0, height = 0;
            const std::vector<std::uint8_t> expected =
                referencePixels(std::string(c.file) + ".astc_rgba.L" + std::to_string(level) + ".png", width, height);
            ASSERT_EQ(image.width, width);
            ASSERT_EQ(image.height, height);
            ASSERT_EQ(image.rgba.size(), expected.size());
            // Alpha is compared as exactly as colour here, since the reference output is lossless
            // in all four channels.
            for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(maxChannelDifference(image.rgba, expected, channel), 0) << channel;
        }
    }
}

TEST(Ktx2Transcoding, RefusesWhatIsNotABasisImage) {
    Container container = readReference("etc1s_rgb_37x23_mips.ktx2");
    DecodedImage image;
    std::string error;
    // The file has levels 0 to 5 and a single layer, so level 6 and layer 1 are the first indices
    // out of range.
    EXPECT_FALSE(transcodeImage(container, 6, 0, 0, image, error));
    EXPECT_FALSE(transcodeImage(container, 0, 1, 0, image, error));
    // Level 0 has 37 * 23 = 851 pixels, and a limit of 850 is one too few.
    EXPECT_FALSE(transcodeImage(container, 0, 0, 0, image, error, 37 * 23 - 1)) << "pixel limit";
    // Each spoiled variant starts from a copy of the good container, so a refusal can be traced to
    // the one thing changed in it.
    Container uncompressed = container;
    uncompressed.vkFormat = 37;
    uncompressed.supercompressionScheme = NoSupercompression;
    EXPECT_FALSE(transcodeImage(uncompressed, 0, 0, 0, image, error));
    Container noGlobalData = container;
    // One byte less is enough: global data that ends early has to be noticed, not read past.
    noGlobalData.globalData.pop_back();
    EXPECT_FALSE(transcodeImage(noGlobalData, 0, 0, 0, image, error));
    Container shortLevel = container;
    shortLevel.levels[0].data.resize(shortLevel.levels[0].data.size() / 2);
    EXPECT_FALSE(transcodeImage(shortLevel, 0, 0, 0, image, error));

    // A UASTC level claiming more images than the pixel limit allows is
    // refused before it is unpacked.
    Container manyLayers = readReference("uastc_rgba_40x32_rdo_zstd.ktx2");
    // A single image has 1280 pixels and would pass the limit of 1,280,000, but 60000 layers claim
    // 76,800,000. The message is compared as well because the data does not hold that many layers,
    // and a later step could refuse it for another reason.
    manyLayers.layerCount = 60000;
    EXPECT_FALSE(transcodeImage(manyLayers, 0, 0, 0, image, error, 40 * 32 * 1000));
    EXPECT_EQ(error, "UASTC level too large to transcode");
}

// Every truncation and a sweep of single-byte changes of a reference file:
// the decoder answers, and never reads outside its buffers (the sanitizer
// build checks that).
TEST(Ktx2Transcoding, DamagedFilesNeverCrash) {
    for (const char* name : {"etc1s_rgba_40x32.ktx2", "etc1s_grey_19x17_mips.ktx2", "uastc_rgba_40x32_rdo_zstd.ktx2"}) {
        const std::vector<std::uint8_t> bytes = referenceBytes(name);
        std::vector<std::uint8_t> pixels;
        std::uint32_t width = 0, height = 0, element = 0;
        // Runs from the empty file to the one that lacks just its last byte; each of these must be
        // refused.
        for (std::size_t size = 0; size < bytes.size(); ++size)
            EXPECT_FALSE(TextureIO::decodeKtx2("t.ktx2", "", bytes.data(), std::int32_t(size), pixels, width, height, element));
        // Changes the lowest bit, the highest bit and all bits of each byte in turn, on a fresh
        // copy so that changes do not add up. The result is not checked, as a file with one
        // changed byte may still decode.
        for (std::size_t at = 0; at < bytes.size(); ++at)
            for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
                std::vector<std::uint8_t> damaged = bytes;
                damaged[at] ^= flip;
                TextureIO::decodeKtx2("t.ktx2", "", damaged.data(), std::int32_t(damaged.size()), pixels, width, height, element);
            }
    }
}

} // namespace
} // namespace tsnx::Ktx2

namespace tsnx::TextureIO {
namespace {

TEST(DecodeKtx2, AcceptsByExtensionOrMediaType) {
    const std::vector<std::uint8_t> bytes = test::readBytes(Ktx2::kReferenceDir + "/etc1s_rgba_40x32.ktx2");
    struct Case {
        const char* name;
        const char* mime;
        bool accepted;
    };
    // Either a matching extension or a matching media type is enough, so albedo.ktx2 passes even
    // as image/png. The comparison is exact: KTX2 in capitals and the shortened image/kt are both
    // turned down.
    const Case cases[] = {
        {"albedo.ktx2", "", true},         {"x/albedo.ktx", "", true},       {"blob", "image/ktx2", true},
        {"blob", "image/png", false},      {"albedo.png", "", false},        {"albedo.KTX2", "", false},
        {"albedo.ktx2", "image/png", true}, {"", "image/ktx", true},         {"blob", "image/kt", false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pixels;
        std::uint32_t width = 0, height = 0, element = 0;
        EXPECT_EQ(decodeKtx2(c.name, c.mime, bytes.data(), std::int32_t(bytes.size()), pixels, width, height, element), c.accepted)
            << c.name << " " << c.mime;
        if (c.accepted) {
            EXPECT_EQ(width, 40u);
            EXPECT_EQ(height, 32u);
            EXPECT_EQ(element, 4u);
            EXPECT_EQ(pixels.size(), 40u * 32u * 4u);
        } else {
            // The vector is new for each case, so an empty one shows that a refused file left no
            // pixels behind.
            EXPECT_TRUE(pixels.empty());
        }
    }
}

TEST(DecodeKtx2, RefusesAKtx2FileWithoutBasisPayload) {
    Ktx2::Container container;
    container.vkFormat = 37; // R8G8B8A8 UNORM
    container.pixelWidth = 4;
    container.pixelHeight = 4;
    // Starts from a valid Basis descriptor and patches one byte of it, so the file is well formed
    // and can be written. The refusal below is then about what the file contains, not about a
    // broken container.
    container.dataFormatDescriptor = Ktx2::basisDataFormat(true, 4, false);
    container.dataFormatDescriptor[12] = 1; // RGBSDA colour model
    // 64 bytes are the 4 x 4 pixels at four bytes each.
    container.levels.push_back({std::vector<std::uint8_t>(64, 7), 64});
    std::vector<std::uint8_t> file;
    std::string error;
    ASSERT_TRUE(Ktx2::writeContainer(container, file, error)) << error;
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0, height = 0, element = 0;
    EXPECT_FALSE(decodeKtx2("plain.ktx2", "", file.data(), std::int32_t(file.size()), pixels, width, height, element));
    EXPECT_TRUE(pixels.empty());
}

} // namespace
} // namespace tsnx::TextureIO
