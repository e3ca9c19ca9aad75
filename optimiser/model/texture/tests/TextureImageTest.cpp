/*
 * Follows a texture image from construction through header reading, decoding or deferred
 * production to its loaded or failed state, then tests operations on its pixels and the sampler
 * and transform values written for shaders. Many checks depend on order: a header query has to
 * come before load to show that it decodes nothing, and a run counter shows when a deferred
 * producer is called. Channel masks use one bit per channel, so red is 1, RGB is 7 and RGBA is 15.
 * PNG inputs live in a scratch folder owned by their helper object.
 */
#include "texture/Texture.h"
#include "texture/TextureIO.h"
#include "testsupport/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>

namespace tsnx {
namespace {

// Writes a small PNG into a private folder removed with the fixture.
class PngFile {
public:
    PngFile(int width, int height, int channels, const std::vector<std::uint8_t>& pixels, const char* name)
        : folder_("png"), path_(folder_.file(name)) {
        // The rows are packed, so the stride is width times channels with no padding.
        stbi_write_png(path_.c_str(), width, height, channels, pixels.data(), width * channels);
    }
    const std::string& path() const { return path_; }

private:
    // Must stay declared before path_: members are initialised in declaration order, and path_ is
    // built from this folder.
    tsnx::test::ScratchDirectory folder_;
    std::string path_;
};

TEST(TextureImage, ConstructorsAndStates) {
    TextureImage empty;
    EXPECT_EQ(empty.state, TextureImage::NotLoaded);
    EXPECT_EQ(empty.imageNoLoad().format, TextureImage::RGBA32F);
    EXPECT_EQ(empty.imageNoLoad().directRows, 1);

    // kFormatMask derives the channel mask from the format, here 15 for the four channels of
    // RGBA8.
    TextureImage blank(4, 2, TextureImage::RGBA8, TextureImage::kFormatMask);
    EXPECT_EQ(blank.state, TextureImage::Loaded);
    EXPECT_EQ(blank.imageNoLoad().directRows, 0);
    EXPECT_EQ(blank.usedChannels, 15);
    EXPECT_EQ(blank.source.channelMask, 15);
    EXPECT_TRUE(blank.hasTransparency(false)); // all zero alpha
    TextureImage rgb(4, 2, TextureImage::RGB8, TextureImage::kFormatMask);
    // Without an alpha channel there is nothing to be transparent, whichever flag is passed.
    EXPECT_FALSE(rgb.hasTransparency(true));

    // An unknown format has no pixel size, so no buffer is made.
    TextureImage unknownFormat(4, 4, 9, TextureImage::kFormatMask);
    EXPECT_EQ(unknownFormat.imageNoLoad().data, nullptr);

    // Sizes whose byte count overflows or exceeds 2^32 give an empty, failed image.
    for (auto [w, h] : {std::pair<std::uint64_t, std::uint64_t>{~0ull, 3}, {1ull << 31, 1ull << 31}, {65536, 65537}}) {
        // In 64 bits, 2^31 * 2^31 * 4 is 2^64 and wraps to 0, so looking at the product alone
        // would accept it. 65536 * 65537 * 4 does not wrap but is far above 2^32.
        TextureImage huge(w, h, TextureImage::RGBA8, TextureImage::kFormatMask);
        EXPECT_EQ(huge.state, TextureImage::Failed);
        EXPECT_EQ(huge.imageNoLoad().width, 0u);
        EXPECT_EQ(huge.imageNoLoad().data, nullptr);
    }

    TextureImage copy(blank.imageNoLoad());
    // Building an image from a record copies the pixels, so each image has its own buffer; 32 is 4
    // * 2 pixels of 4 bytes.
    EXPECT_NE(copy.imageNoLoad().data, blank.imageNoLoad().data);
    EXPECT_EQ(std::memcmp(copy.imageNoLoad().data, blank.imageNoLoad().data, 32), 0);
    EXPECT_EQ(copy.usedChannels, 15);
}

TEST(TextureImage, MemorySourceCannotBeDecoded) {
    TextureImage image;
    // Two bytes are too few for any PNG, so both the header and the pixels are unreadable.
    image.setSource(std::make_shared<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2}), "png", 15);
    EXPECT_EQ(image.source.kind, TextureImage::ImageSource::Memory);
    EXPECT_EQ(image.width(), 0u);
    // A header that cannot be read leaves the state alone. Only load() moves it to Failed, and a
    // second load() fails as well.
    EXPECT_EQ(image.state, TextureImage::NotLoaded);
    EXPECT_FALSE(image.load());
    EXPECT_EQ(image.state, TextureImage::Failed);
    EXPECT_FALSE(image.load());

    TextureImage::ImageSource emptyBytes(std::make_shared<std::vector<std::uint8_t>>(), "png", 15);
    // Empty bytes count as having no source at all. Such a source places no limits: it is
    // available and covers any channel.
    EXPECT_EQ(emptyBytes.kind, TextureImage::ImageSource::None);
    EXPECT_TRUE(emptyBytes.isAvailable());
    EXPECT_TRUE(emptyBytes.coversChannels(8));
    TextureImage::ImageSource red("a.png", 1);
    // Mask 3 asks for red and green, but the source has only red.
    EXPECT_FALSE(red.coversChannels(3));
    EXPECT_EQ(red.format, "png");
    // The format is the path's extension with its case kept.
    EXPECT_EQ(TextureImage::ImageSource("dir/b.JPEG", 15).format, "JPEG");
}

TEST(TextureImage, FileDecodingAndHeader) {
    const std::vector<std::uint8_t> opaque{10, 20, 30, 255, 40, 50, 60, 255};
    PngFile file(2, 1, 4, opaque, "tsn_texture_opaque.png");
    TextureImage lazy(file.path(), false);
    // Asking for the width reads the header, which moves the state to HeaderLoaded without
    // decoding.
    EXPECT_EQ(lazy.width(), 2u);
    EXPECT_EQ(lazy.state, TextureImage::HeaderLoaded);
    EXPECT_EQ(lazy.pixelFormat(), TextureImage::RGBA8);
    // This query must not decode either: the data is still null on the next line.
    EXPECT_FALSE(lazy.hasTransparency(false));
    EXPECT_TRUE(lazy.imageNoLoad().data == nullptr);
    EXPECT_TRUE(lazy.load());
    EXPECT_EQ(lazy.usedChannels, 15);

    TextureImage dropped(file.path(), true);
    ASSERT_TRUE(dropped.load());
    // Alpha is dropped because every alpha in the file is 255; the used channels and the source
    // mask shrink with it, from 15 to 7.
    EXPECT_EQ(dropped.imageNoLoad().format, TextureImage::RGB8);
    EXPECT_EQ(dropped.usedChannels, 7);
    EXPECT_EQ(dropped.source.channelMask, 7);
    const auto* p = static_cast<const std::uint8_t*>(dropped.imageNoLoad().data);
    // With three bytes per pixel, index 3 is the red of the second pixel; with alpha kept it would
    // be 255.
    EXPECT_EQ(p[3], 40);

    // Two images of one file: records differ (own buffers); undecoded records are equal.
    TextureImage other(file.path(), false);
    other.load();
    // Records of equal content still differ when each has its own buffer.
    EXPECT_FALSE(TextureImage::sameRecord(lazy.imageNoLoad(), other.imageNoLoad()));
    TextureImage a("x.png", false), b("y.png", false);
    // Before decoding, the two records hold nothing that tells the files apart; only the sources
    // do.
    EXPECT_TRUE(TextureImage::sameRecord(a.imageNoLoad(), b.imageNoLoad()));
    EXPECT_FALSE(a.source == b.source);

    TextureImage missing("/nonexistent/none.png", false);
    EXPECT_FALSE(missing.load());
    EXPECT_EQ(missing.state, TextureImage::Failed);
    EXPECT_FALSE(missing.hasTransparency(true));
}

TEST(TextureImage, DeferredPixelsAreMadeOnceWhenFirstNeeded) {
    // Declared before the image because the producer keeps a reference to it, and the image is
    // then destroyed first.
    int runs = 0;
    TextureImage image;
    image.deferPixels(3, 2, TextureImage::RGBA8, [&runs](TextureImage::Image& record) {
        ++runs;
        // The producer allocates the buffer for the announced size, 3 * 2 * 4 = 24 bytes, and
        // leaves it in the record for the image to keep.
        record.data = TextureImage::allocatePixels(24);
        std::memset(record.data, 255, 24);
        // Index 23 is the alpha of the last pixel, so transparency can only be found by looking at
        // the pixels.
        static_cast<std::uint8_t*>(record.data)[23] = 7; // one translucent pixel
        return true;
    });
    // Size, format and the header-only queries do not produce the pixels.
    EXPECT_EQ(image.state, TextureImage::Loaded);
    // The state is already Loaded although no pixels exist yet; pixelsDeferred() tells the two
    // situations apart.
    EXPECT_TRUE(image.pixelsDeferred());
    EXPECT_EQ(image.width(), 3u);
    EXPECT_EQ(image.pixelFormat(), TextureImage::RGBA8);
    // imageHeader gives the record without running the producer, so data is still null.
    EXPECT_EQ(image.imageHeader().data, nullptr);
    EXPECT_EQ(image.usedChannels, 15);
    EXPECT_EQ(runs, 0);
    // Any look at the pixels makes them, once.
    EXPECT_TRUE(image.hasTransparency(false));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(image.pixelsDeferred());
    EXPECT_NE(image.imageNoLoad().data, nullptr);
    // Once the pixels are made, load() succeeds without a second run.
    EXPECT_TRUE(image.load());
    EXPECT_EQ(runs, 1);

    // A producer that fails leaves an empty, failed image; so does one for a
    // size without pixels.
    for (const std::uint64_t width : {std::uint64_t(4), std::uint64_t(0)}) {
        TextureImage failing;
        failing.deferPixels(width, 4, TextureImage::RGB8, [](TextureImage::Image&) { return false; });
        EXPECT_FALSE(failing.load()) << width;
        EXPECT_EQ(failing.state, TextureImage::Failed);
        // Failure also clears the announced size, so no caller sees a width without pixels behind
        // it.
        EXPECT_EQ(failing.imageNoLoad().width, 0u);
        EXPECT_EQ(failing.imageNoLoad().data, nullptr);
    }
}

TEST(TextureImage, SourceChannelsAreFoundByComparingPixels) {
    // A 2 x 1 RGB source with distinct channels.
    const std::vector<std::uint8_t> rgb{10, 20, 30, 40, 50, 60};
    PngFile file(2, 1, 3, rgb, "tsn_texture_channels.png");
    const auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    std::uint64_t size = 0;
    // The same file content serves as the memory source, so both kinds of source are compared with
    // identical data.
    ASSERT_TRUE(TextureIO::appendFileContents(file.path(), *bytes, size));

    struct Case {
        const char* name;
        std::int32_t format;
        std::vector<std::uint8_t> pixels;
        std::int32_t mask;
    };
    // Each mask is the set of source channels that equal the image in every pixel. "no channel"
    // takes 10 from red and 50 from green, so neither channel matches both pixels. One byte of 61
    // instead of 60 is enough for 0, and so is a format with an added alpha.
    const Case cases[] = {
        {"whole image", TextureImage::RGB8, rgb, 7},
        {"red", TextureImage::R8, {10, 40}, 1},
        {"green", TextureImage::R8, {20, 50}, 2},
        {"blue", TextureImage::R8, {30, 60}, 4},
        {"changed pixel", TextureImage::RGB8, {10, 20, 30, 40, 50, 61}, 0},
        {"no channel", TextureImage::R8, {10, 50}, 0},
        {"other format", TextureImage::RGBA8, {10, 20, 30, 255, 40, 50, 60, 255}, 0},
    };
    for (const Case& c : cases) {
        for (const bool memory : {false, true}) {
            TextureImage image(2, 1, c.format, TextureImage::kFormatMask);
            std::memcpy(image.imageNoLoad().data, c.pixels.data(), c.pixels.size());
            // The source is declared with mask 7 in every case, so a result such as 1 or 0 has to
            // come from comparing pixels, not from the declaration.
            if (memory) image.setSource(bytes, "png", 7);
            else image.setSource(file.path(), 7);
            EXPECT_EQ(TextureIO::sourceChannelsOf(image), c.mask) << c.name << (memory ? " (bytes)" : " (file)");
        }
    }
    // No source, an unreadable one, or a path that is not a regular file: 0.
    TextureImage image(2, 1, TextureImage::RGB8, TextureImage::kFormatMask);
    std::memcpy(image.imageNoLoad().data, rgb.data(), rgb.size());
    EXPECT_EQ(TextureIO::sourceChannelsOf(image), 0);
    for (const char* path : {"/nonexistent/a.png", "/dev/zero", "/tmp"}) {
        // /dev/zero opens but never ends, so reading it whole would not finish.
        image.setSource(path, 7);
        EXPECT_EQ(TextureIO::sourceChannelsOf(image), 0) << path;
    }
    // Twenty bytes hold the PNG signature and only part of the header chunk.
    image.setSource(std::make_shared<std::vector<std::uint8_t>>(bytes->begin(), bytes->begin() + 20), "png", 7);
    EXPECT_EQ(TextureIO::sourceChannelsOf(image), 0);
}

TEST(TextureImage, InvertAndFlip) {
    TextureImage image(1, 2, TextureImage::RGBA8, TextureImage::kFormatMask);
    auto* p = static_cast<std::uint8_t*>(image.imageNoLoad().data);
    const std::uint8_t initial[8] = {0, 10, 200, 7, 255, 1, 2, 3};
    std::memcpy(p, initial, 8);
    image.invert();
    // Each colour byte becomes 255 minus itself, so 200 becomes 55; the alphas 7 and 3 are kept.
    const std::uint8_t inverted[8] = {255, 245, 55, 7, 0, 254, 253, 3};
    EXPECT_EQ(std::memcmp(p, inverted, 8), 0);
    image.flipVertically();
    // The pointer is fetched again, so the check also holds if flipping moves the pixels to a new
    // buffer.
    p = static_cast<std::uint8_t*>(image.imageNoLoad().data);
    // The second pixel's inverted red, 0, now comes first, and the first pixel's 255 follows at
    // index 4.
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[4], 255);

    TextureImage grey(2, 1, TextureImage::R8, TextureImage::kFormatMask);
    static_cast<std::uint8_t*>(grey.imageNoLoad().data)[1] = 100;
    grey.invert();
    EXPECT_EQ(static_cast<std::uint8_t*>(grey.imageNoLoad().data)[1], 155);
    TextureImage floats(1, 1, TextureImage::RGBA32F, TextureImage::kFormatMask);
    float* f = static_cast<float*>(floats.imageNoLoad().data);
    f[0] = 0.25f, f[3] = 0.5f;
    floats.invert();
    // Floats are inverted as 1 - value: 0.25 becomes 0.75 and the untouched 0 becomes 1, while
    // alpha keeps 0.5.
    EXPECT_EQ(f[0], 0.75f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[3], 0.5f);
}

TEST(TextureInstance, SamplersAndTransforms) {
    struct SamplerCase {
        TextureSampler sampler;
        std::int32_t codes[4];
    };
    // The codes are listed as wrapS, wrapT, minFilter, magFilter. Filters of -1 give the same
    // codes as a default sampler.
    const SamplerCase samplers[] = {
        {{9728, 9987, 10497, 10497, ""}, {0, 0, 5, 0}},
        {{}, {0, 0, 1, 1}},
        {{-1, -1, 10497, 33071, ""}, {0, 1, 1, 1}},
    };
    for (const auto& c : samplers) {
        TextureImage::Image record;
        c.sampler.toShaderSampling(record);
        EXPECT_EQ(record.wrapS, c.codes[0]);
        EXPECT_EQ(record.wrapT, c.codes[1]);
        EXPECT_EQ(record.minFilter, c.codes[2]);
        EXPECT_EQ(record.magFilter, c.codes[3]);
    }
    TextureSampler named;
    named.name = "n";
    // The name takes no part in the comparison.
    EXPECT_TRUE(named == TextureSampler{});

    struct TransformCase {
        TextureTransform transform;
        double matrix[6];
    };
    TextureTransform offset, scaled, rotated;
    offset.offset[0] = 0.5, offset.offset[1] = 0.25;
    scaled.scale[0] = 2, scaled.scale[1] = 3;
    rotated.rotation = std::numbers::pi / 2;
    // The expected values fit a V axis that is flipped before and after the transform. An offset
    // of 0.25 becomes 1 - ((1 - v) + 0.25) = v - 0.25, and a scale of 3 becomes 1 - 3 * (1 - v) =
    // 3v - 2, which is where the -2 comes from.
    const TransformCase transforms[] = {
        {{}, {1, 0, 0, 1, 0, 0}},
        {offset, {1, 0, 0, 1, 0.5, -0.25}},
        {scaled, {2, 0, 0, 3, 0, -2}},
        {rotated, {0, 1, -1, 0, 1, 1}},
    };
    for (const auto& c : transforms) {
        TextureInstance instance(nullptr, c.transform, 0);
        TextureImage::Image record;
        // A marker value that shows whether toShaderSampler writes to the record when there is no
        // texture.
        record.wrapS = 2;
        instance.transformMatrix(record);
        instance.toShaderSampler(record);
        EXPECT_EQ(record.wrapS, 2); // no texture: sampling untouched
        const double got[6] = {record.uvMatrix[0], record.uvMatrix[1], record.uvMatrix[2], record.uvMatrix[3],
                               record.uvOffset[0], record.uvOffset[1]};
        // The cosine of pi / 2 comes out near 6e-17 in doubles, so an exact comparison with 0
        // would fail.
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], c.matrix[i], 1e-15);
    }

    TextureInstance instance(nullptr, {}, 1);
    EXPECT_EQ(instance.texCoordSet(), 1);
    EXPECT_FALSE(instance.hasTransform());
    instance.setTransformTexCoord(0);
    // The transform's set takes precedence over the instance's own set, which stays 1 underneath.
    EXPECT_EQ(instance.texCoordSet(), 0);
    EXPECT_EQ(instance.ownTexCoordSet(), 1);
    instance.setTransformTexCoord(2);
    // Scale, offset and rotation are still neutral; naming set 2 is enough to count as a
    // transform.
    EXPECT_TRUE(instance.hasTransform());
    TextureTransform nanRotation;
    nanRotation.rotation = std::nan("");
    instance.setTransform(1, nanRotation);
    // NaN is unequal to 0, so a NaN rotation counts as a transform.
    EXPECT_TRUE(instance.hasTransform());
}

} // namespace
} // namespace tsnx
