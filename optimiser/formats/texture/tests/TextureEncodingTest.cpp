/*
 * Tests the encoding of pixel records to PNG and JPEG in memory, from the conversion to 8-bit
 * channels to the size estimates built on the encoders. The pictures are made up here and held by
 * OwnedRecord. Results are decoded again with libpng or turbojpeg, or compared byte for byte with
 * a second encoding, which works because equal input must give equal files. FormatSetting changes
 * a global setting until it goes out of scope, so encodings made before and after its construction
 * can differ.
 */
#include "texture/TextureEncoding.h"

#include "TextureTestSupport.h"
#include "material/ExportTextures.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace tsnx {
namespace {

using test::CapturedLog;
using test::FormatSetting;
using test::OwnedRecord;

// A smooth RGB picture with more than 256 colours.
std::vector<std::uint8_t> gradient(int width, int height) {
    // Red runs from 0 to 255 across and green from 0 to 255 down, while blue grows along the
    // diagonal; in a 64 x 48 picture the last pixel is 255, 255, 124. Both sides must be at least
    // 2, or the division by width - 1 or height - 1 is by zero.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {std::uint8_t(x * 255 / (width - 1)), std::uint8_t(y * 255 / (height - 1)),
                                   std::uint8_t((x + y) * 127 / (width + height))});
    return rgb;
}

// Number of colours in a PNG's palette, or 0 when there is none. Looks for the chunk name byte by
// byte after the 8-byte signature and reads the big-endian length in the four bytes before it. An
// entry takes three bytes, so a length of 768 means 256 colours.
std::size_t paletteEntries(const std::vector<std::uint8_t>& png) {
    for (std::size_t i = 8; i + 8 <= png.size(); ++i)
        if (std::memcmp(&png[i + 4], "PLTE", 4) == 0)
            return ((std::size_t(png[i]) << 24) | (png[i + 1] << 16) | (png[i + 2] << 8) | png[i + 3]) / 3;
    return 0;
}

TEST(TextureEncoding, WorkingCopyChannelsAndClamping) {
    OwnedRecord<std::uint8_t> rgba(2, 1, TextureImage::RGBA8, {1, 2, 3, 4, 5, 6, 7, 8});
    // When the channel count already matches, the record's own pointer comes back and there is
    // nothing to release. The converted buffers below are separate and go back through
    // releaseChannels8 together with their image.
    EXPECT_EQ(TextureIO::toChannels8(rgba.image, 4), rgba.image.data); // no copy
    std::uint8_t* rgb = TextureIO::toChannels8(rgba.image, 3);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(rgb, rgb + 6), (std::vector<std::uint8_t>{1, 2, 3, 5, 6, 7}));
    TextureIO::releaseChannels8(rgba.image, rgb);

    OwnedRecord<std::uint8_t> grey(1, 1, TextureImage::R8, {9});
    std::uint8_t* expanded = TextureIO::toChannels8(grey.image, 4);
    // The grey value goes to the first channel alone; the missing colours become 0 and the missing
    // alpha 255.
    EXPECT_EQ(std::vector<std::uint8_t>(expanded, expanded + 4), (std::vector<std::uint8_t>{9, 0, 0, 255}));
    TextureIO::releaseChannels8(grey.image, expanded);

    // Floats are clamped to 0..1 before scaling (1.2 does not wrap to 50).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Scaling cuts the fraction off: 0.5 * 255 is 127.5 and becomes 127. The negative value and
    // NaN both end as 0.
    OwnedRecord<float> floats(2, 1, TextureImage::RGB32F, {0.5f, 1.2f, -0.3f, nan, 1.0f, 0.0f});
    std::uint8_t* bytes = TextureIO::toChannels8(floats.image, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 6), (std::vector<std::uint8_t>{127, 255, 0, 0, 255, 0}));
    TextureIO::releaseChannels8(floats.image, bytes);

    TextureImage::Image empty;
    // An image without pixels and a channel count of 5 are both answered with a null pointer, so
    // callers have to check for it.
    EXPECT_EQ(TextureIO::toChannels8(empty, 3), nullptr);
    EXPECT_EQ(TextureIO::toChannels8(rgba.image, 5), nullptr);
}

TEST(TextureEncoding, PngAndPalettePng) {
    const auto pixels = gradient(64, 48);
    OwnedRecord<std::uint8_t> rgb(64, 48, TextureImage::RGB8, pixels);
    std::uint32_t width = 0, height = 0;

    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(TextureIO::encodePngToBuffer(plain, rgb.image, ExportBaseColor, false));
    // Colour type 2 is plain RGB and 3, expected further down, is a palette.
    EXPECT_EQ(test::pngColorType(plain), 2);
    const auto decoded = test::decodePngRgba(plain, width, height);
    ASSERT_EQ(decoded.size(), 64u * 48 * 4);
    // The decoded picture has four bytes a pixel and the source three, hence the two strides.
    // Green alone is compared.
    for (std::size_t p = 0; p < 64 * 48; ++p) ASSERT_EQ(decoded[4 * p + 1], pixels[3 * p + 1]);

    // Stays in force to the end of the test, so the four-channel image below is encoded under png8
    // too and shows that the setting does not apply to it.
    FormatSetting png8("export:baseColorMapFormat", "png8");
    std::vector<std::uint8_t> palette;
    ASSERT_TRUE(TextureIO::encodePngToBuffer(palette, rgb.image, ExportBaseColor, false));
    EXPECT_EQ(test::pngColorType(palette), 3);
    EXPECT_GT(paletteEntries(palette), 0u);
    EXPECT_LE(paletteEntries(palette), 256u);
    EXPECT_EQ(std::memcmp(rgb.image.data, pixels.data(), pixels.size()), 0); // source untouched
    const auto quantized = test::decodePngRgba(palette, width, height);
    ASSERT_EQ(quantized.size(), decoded.size());
    // Sums the squared error over 64 * 48 * 3 = 9216 samples. A PSNR of 30 dB corresponds to a
    // mean squared error of about 65, or roughly 8 levels per sample; a lossless result would give
    // infinity and pass as well.
    double error = 0;
    for (std::size_t p = 0; p < 64 * 48; ++p)
        for (int c = 0; c < 3; ++c) error += std::pow(double(quantized[4 * p + c]) - pixels[3 * p + c], 2);
    const double psnr = 10 * std::log10(255.0 * 255.0 / (error / (64 * 48 * 3)));
    EXPECT_GE(psnr, 30.0);

    // Four-channel images skip the palette and keep their alpha.
    OwnedRecord<std::uint8_t> rgba(2, 1, TextureImage::RGBA8, {10, 20, 30, 40, 50, 60, 70, 80});
    std::vector<std::uint8_t> withAlpha;
    ASSERT_TRUE(TextureIO::encodePngToBuffer(withAlpha, rgba.image, ExportBaseColor, true));
    EXPECT_EQ(test::decodePngRgba(withAlpha, width, height), (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60, 70, 80}));

    // 0.5 floats become 127.
    OwnedRecord<float> half(1, 1, TextureImage::RGB32F, {0.5f, 0.5f, 0.5f});
    std::vector<std::uint8_t> halfPng;
    ASSERT_TRUE(TextureIO::encodePngToBuffer(halfPng, half.image, ExportNormal, true));
    EXPECT_EQ(test::decodePngRgba(halfPng, width, height), (std::vector<std::uint8_t>{127, 127, 127, 255}));

    CapturedLog log;
    // The one byte already in the buffer shows that a failed PNG encoding leaves it as it was. The
    // JPEG encoder empties its buffer on failure instead.
    std::vector<std::uint8_t> untouched{1};
    TextureImage::Image empty;
    EXPECT_FALSE(TextureIO::encodePngToBuffer(untouched, empty, ExportBaseColor, false));
    EXPECT_EQ(untouched, std::vector<std::uint8_t>{1});
    EXPECT_EQ(log.text(), "ERROR: writing texture to memory failed!\n");
}

// The quality a JPEG was made with cannot be read back, so the default
// qualities are checked by comparing with explicit ones.
TEST(TextureEncoding, JpegQualitySamplingAndWarnings) {
    const auto pixels = gradient(40, 32);
    // The same picture with an opaque alpha added, so that both records must give the same JPEG
    // once alpha is dropped.
    std::vector<std::uint8_t> rgbaPixels;
    for (std::size_t p = 0; p < pixels.size(); p += 3)
        rgbaPixels.insert(rgbaPixels.end(), {pixels[p], pixels[p + 1], pixels[p + 2], 255});
    OwnedRecord<std::uint8_t> rgba(40, 32, TextureImage::RGBA8, rgbaPixels);
    OwnedRecord<std::uint8_t> rgb(40, 32, TextureImage::RGB8, pixels);

    auto encode = [](const TextureImage::Image& image, int kind, int quality) {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(TextureIO::encodeJpegToBuffer(bytes, image, kind, quality, true));
        return bytes;
    };
    // A quality of -1 picks the default of the kind: 95 for normal maps and 90 for base colour.
    // The EXPECT_NE proves that 95 and 90 give different files for this picture, without which the
    // equalities would say little. An explicit quality overrides the kind.
    EXPECT_EQ(encode(rgb.image, ExportNormal, -1), encode(rgb.image, ExportNormal, 95));
    EXPECT_EQ(encode(rgb.image, ExportBaseColor, -1), encode(rgb.image, ExportBaseColor, 90));
    EXPECT_NE(encode(rgb.image, ExportNormal, -1), encode(rgb.image, ExportNormal, 90));
    EXPECT_EQ(encode(rgb.image, ExportNormal, 50), encode(rgb.image, ExportBaseColor, 50));
    EXPECT_EQ(encode(rgba.image, ExportBaseColor, 80), encode(rgb.image, ExportBaseColor, 80)); // alpha dropped

    // Chroma is halved in both directions at every quality tried, 100 included.
    for (int quality : {100, 95, 50}) {
        const auto jpeg = encode(rgb.image, ExportNormal, quality);
        tjhandle handle = tjInitDecompress();
        int width = 0, height = 0, sampling = -1, colorspace = -1;
        ASSERT_EQ(tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &width, &height, &sampling, &colorspace), 0);
        tjDestroy(handle);
        EXPECT_EQ(sampling, TJSAMP_420) << quality;
        EXPECT_EQ(width, 40);
    }
    OwnedRecord<std::uint8_t> grey(8, 8, TextureImage::R8, std::vector<std::uint8_t>(64, 100));
    EXPECT_FALSE(encode(grey.image, ExportOcclusion, 90).empty());

    // A flat float image of 0.5 decodes as 127 (a flat block is kept exactly).
    OwnedRecord<float> half(16, 16, TextureImage::RGB32F, std::vector<float>(16 * 16 * 3, 0.5f));
    const auto halfJpeg = encode(half.image, ExportBaseColor, 90);
    std::vector<std::uint8_t> decoded(16 * 16 * 3);
    tjhandle decoder = tjInitDecompress();
    ASSERT_EQ(tjDecompress2(decoder, halfJpeg.data(), halfJpeg.size(), decoded.data(), 16, 0, 16, TJPF_RGB, 0), 0);
    tjDestroy(decoder);
    EXPECT_EQ(decoded[0], 127);
    // Blue of pixel 100, which lies in row 6, column 4, away from the corner checked above.
    EXPECT_EQ(decoded[3 * 100 + 2], 127);

    {
        CapturedLog log;
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(TextureIO::encodeJpegToBuffer(bytes, rgba.image, ExportBaseColor, 90, false));
        EXPECT_EQ(log.text(), ""); // opaque
        // Byte 7 is the alpha of the second pixel. One pixel at 254, a single step below opaque,
        // is enough for the warning.
        static_cast<std::uint8_t*>(rgba.image.data)[7] = 254;
        ASSERT_TRUE(TextureIO::encodeJpegToBuffer(bytes, rgba.image, ExportBaseColor, 90, false));
        EXPECT_EQ(log.text(), "WARNING: Saving RGBA file to JPEG, alpha component will be ignored.\n");
        ASSERT_TRUE(TextureIO::encodeJpegToBuffer(bytes, rgba.image, ExportBaseColor, 90, true));
        // The text is the same as before the call: with the last argument true, no second warning
        // is added.
        EXPECT_EQ(log.text(), "WARNING: Saving RGBA file to JPEG, alpha component will be ignored.\n");
    }
    {
        CapturedLog log;
        // Filled beforehand so that the check for an empty buffer proves the failing call cleared
        // it.
        std::vector<std::uint8_t> bytes{1, 2};
        EXPECT_FALSE(TextureIO::encodeJpegToBuffer(bytes, rgb.image, ExportBaseColor, 101, false));
        EXPECT_TRUE(bytes.empty());
        // Qualities 101 and 0 both lie outside the accepted range. This second failure is silent,
        // which is why the log holds one message.
        EXPECT_FALSE(TextureIO::encodeJpegToBuffer(bytes, rgb.image, ExportBaseColor, 0, true));
        EXPECT_EQ(log.text(), "ERROR: Compressing texture to JPG image in memory failed\n");
    }
}

// Small pictures get Huffman tables fitted to them, which takes hundreds of
// bytes off each file and leaves the coded coefficients, and so the decoded
// pixels, as the standard tables give them; larger ones are encoded with the
// standard tables.
TEST(TextureEncoding, SmallJpegsGetFittedHuffmanTables) {
    const struct {
        const char* what;
        int width, height;
        std::int32_t format;
        bool fitted;
    } cases[] = {
        {"a 32 x 32 colour map", 32, 32, TextureImage::RGB8, true},
        {"a 32 x 32 grey map", 32, 32, TextureImage::R8, true},
        {"256 x 256, the largest fitted", 256, 256, TextureImage::RGB8, true},
        {"above that", 257, 256, TextureImage::RGB8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool grey = c.format == TextureImage::R8;
        std::vector<std::uint8_t> pixels = gradient(c.width, c.height);
        // Packs the red values to the front in place. The write position p never passes the read
        // position 3 * p, so no value is overwritten before it is read. The resize then cuts 3072
        // bytes down to 1024 for a 32 x 32 grey map and leaves RGB pictures as they are.
        if (grey)
            for (std::size_t p = 0; p < pixels.size() / 3; ++p) pixels[p] = pixels[3 * p];
        pixels.resize(std::size_t(c.width) * std::size_t(c.height) * (grey ? 1 : 3));
        OwnedRecord<std::uint8_t> image(std::uint64_t(c.width), std::uint64_t(c.height), c.format, pixels);
        std::vector<std::uint8_t> ours;
        ASSERT_TRUE(TextureIO::encodeJpegToBuffer(ours, image.image, ExportBaseColor, 90, true));

        tjhandle encoder = tjInitCompress();
        unsigned char* standard = nullptr;
        unsigned long standardSize = 0;
        // Encodes the same pixels directly with turbojpeg as the yardstick. Quality and
        // subsampling must match what encodeJpegToBuffer uses, or the byte comparison for the
        // larger picture fails. The pitch of 0 means tightly packed rows.
        ASSERT_EQ(tjCompress2(encoder, pixels.data(), c.width, 0, c.height, grey ? TJPF_GRAY : TJPF_RGB, &standard,
                              &standardSize, grey ? TJSAMP_GRAY : TJSAMP_420, 90, 0),
                  0);
        // The library allocated this buffer, so the bytes are copied out before tjFree gives it
        // back.
        const std::vector<std::uint8_t> theirs(standard, standard + standardSize);
        tjFree(standard);
        tjDestroy(encoder);
        // The fitted file must be more than 200 bytes smaller. The margin is added to our size and
        // not subtracted from theirs, as an unsigned difference could wrap.
        if (c.fitted)
            EXPECT_LT(ours.size() + 200, theirs.size());
        else
            EXPECT_EQ(ours, theirs);

        // Decodes to RGB for grey files too, so one buffer size serves all cases.
        const auto decode = [&](const std::vector<std::uint8_t>& jpeg) {
            tjhandle decoder = tjInitDecompress();
            std::vector<std::uint8_t> out(std::size_t(c.width) * std::size_t(c.height) * 3);
            EXPECT_EQ(tjDecompress2(decoder, jpeg.data(), jpeg.size(), out.data(), c.width, 0, c.height, TJPF_RGB, 0), 0);
            tjDestroy(decoder);
            return out;
        };
        EXPECT_EQ(decode(ours), decode(theirs));
    }
}

TEST(TextureEncoding, JpegCapacity) {
    // The capacity is four bytes a pixel, but 16 * 16 * 4 = 1024 is raised to 2048. For 512 x 512
    // the product itself, 1048576, is used.
    EXPECT_EQ(TextureIO::jpegCapacity(16, 16), 2048u);
    EXPECT_EQ(TextureIO::jpegCapacity(512, 512), 1048576u);
    EXPECT_EQ(TextureIO::jpegCapacity(70000, 70000), 4ull * 70000 * 70000); // past 32 bits

    // Noise at quality 100 in a strip two pixels wide (each block mostly
    // padding) takes more than 2048 bytes: the encoding fails.
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(2 * 256 * 3);
    for (auto& byte : noise) byte = std::uint8_t(random());
    OwnedRecord<std::uint8_t> image(2, 256, TextureImage::RGB8, noise);
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(TextureIO::encodeJpegToBuffer(bytes, image.image, ExportBaseColor, 100, true));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(TextureIO::encodeJpegToBuffer(bytes, image.image, ExportBaseColor, 30, true));
    EXPECT_LE(bytes.size(), 2048u);
}

// The output buffer kept between encodings on one thread: a small, a large
// (the buffer grows), a failing and the small encoding again give the bytes
// a first encoding on a fresh thread gives.
TEST(TextureEncoding, JpegEncodingsInARowOnOneThread) {
    std::mt19937 random(11);
    std::vector<std::uint8_t> noise(600 * 500 * 3);
    for (auto& byte : noise) byte = std::uint8_t(random());
    OwnedRecord<std::uint8_t> large(600, 500, TextureImage::RGB8, noise);
    OwnedRecord<std::uint8_t> small(32, 32, TextureImage::RGB8, gradient(32, 32));
    OwnedRecord<std::uint8_t> tooLarge(2, 256, TextureImage::RGB8, std::vector<std::uint8_t>(noise.begin(), noise.begin() + 2 * 256 * 3));
    // Encodes on a thread of its own, so nothing kept from an earlier encoding can play a part.
    // The join comes before the return, which keeps the captured references valid.
    auto first = [](const TextureImage::Image& image) {
        std::vector<std::uint8_t> bytes;
        std::thread([&] { EXPECT_TRUE(TextureIO::encodeJpegToBuffer(bytes, image, ExportBaseColor, 95, true)); }).join();
        return bytes;
    };
    const std::vector<std::uint8_t> smallAlone = first(small.image), largeAlone = first(large.image);
    std::vector<std::uint8_t> bytes;
    // All encodings in this block share one thread and so one kept buffer. Encoding small after
    // large would show leftovers of the longer file, and the two encodings after the failure show
    // that it leaves the buffer usable.
    std::thread([&] {
        ASSERT_TRUE(TextureIO::encodeJpegToBuffer(bytes, small.image, ExportBaseColor, 95, true));
        EXPECT_EQ(bytes, smallAlone);
        ASSERT_TRUE(TextureIO::encodeJpegToBuffer(bytes, large.image, ExportBaseColor, 95, true));
        EXPECT_EQ(bytes, largeAlone);
        EXPECT_FALSE(TextureIO::encodeJpegToBuffer(bytes, tooLarge.image, ExportBaseColor, 100, true));
        ASSERT_TRUE(TextureIO::encodeJpegToBuffer(bytes, small.image, ExportBaseColor, 95, true));
        EXPECT_EQ(bytes, smallAlone);
        ASSERT_TRUE(TextureIO::encodeJpegToBuffer(bytes, large.image, ExportBaseColor, 95, true));
        EXPECT_EQ(bytes, largeAlone);
    }).join();
}

TEST(TextureEncoding, SizeEstimateAndTables) {
    const auto pixels = gradient(32, 32);
    OwnedRecord<std::uint8_t> rgb(32, 32, TextureImage::RGB8, pixels);
    std::vector<std::uint8_t> jpeg10, jpeg90, png;
    ASSERT_TRUE(TextureIO::encodeJpegToBuffer(jpeg10, rgb.image, ExportBaseColor, 10, true));
    ASSERT_TRUE(TextureIO::encodeJpegToBuffer(jpeg90, rgb.image, ExportBaseColor, 90, true));
    ASSERT_TRUE(TextureIO::encodePngToBuffer(png, rgb.image, ExportBaseColor, true));
    // The estimate is the size of a real encoding: a .ktx2 name is measured as a JPEG of quality
    // 10, a .jpeg name as one of quality 90 and a .png name as the PNG.
    EXPECT_EQ(TextureIO::estimateEncodedSize("a.ktx2", rgb.image, ExportBaseColor), jpeg10.size());
    EXPECT_EQ(TextureIO::estimateEncodedSize("a.jpeg", rgb.image, ExportBaseColor), jpeg90.size());
    // The dot in the folder name must not be taken for the start of the extension.
    EXPECT_EQ(TextureIO::estimateEncodedSize("dir.x/a.png", rgb.image, ExportBaseColor), png.size());
    // An unknown extension, one in capitals and an image without pixels all give 0.
    EXPECT_EQ(TextureIO::estimateEncodedSize("a.tga", rgb.image, ExportBaseColor), 0u);
    EXPECT_EQ(TextureIO::estimateEncodedSize("a.PNG", rgb.image, ExportBaseColor), 0u);
    EXPECT_EQ(TextureIO::estimateEncodedSize("a.png", TextureImage::Image(), ExportBaseColor), 0u);

    EXPECT_EQ(TextureIO::normalizeFormatWord("jpeg"), "jpg");
    EXPECT_EQ(TextureIO::normalizeFormatWord("JPEG"), "JPEG");

    // Slot and kind numbers part at slot 5, which shares kind 4 with slot 4; from there the kind
    // is one lower. Slots outside 0 to 7 give 14, the kind labelled unknown below.
    const std::pair<int, int> kinds[] = {{0, 0}, {4, 4}, {5, 4}, {6, 5}, {7, 6}, {8, 14}, {-1, 14}};
    for (auto [slot, kind] : kinds) EXPECT_EQ(getExportTextureKind(slot), kind) << slot;
    const std::pair<int, const char*> labels[] = {
        {0, "base color"}, {5, "occlusion"}, {6, "unknown"}, {7, "normal displacement"},
        {9, "metallic+roughness+occlusion"}, {13, "specular+glossiness"}, {14, "unknown"}, {-3, "unknown"},
    };
    for (auto [kind, label] : labels) EXPECT_EQ(getExportTextureKindLabel(kind), label) << kind;
}

} // namespace
} // namespace tsnx
