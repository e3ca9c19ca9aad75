/*
 * Checks pixel access, resampling and image analysis, mostly on tiny images whose results can be
 * worked out by hand. A helper builds a texture from raw bytes, the operation under test runs on
 * the record inside it, and the stored bytes are read back for comparison. Expected values from
 * resizing and the flatness checks assume that 8-bit colour is averaged in linear light with gamma
 * 2.2, while alpha and float pixels are averaged as they are. The selection test works on a PNG in
 * a temporary folder and depends on the order of header loading, pixel access and file deletion.
 */
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include <unistd.h>

namespace tsnx::ImageOps {
namespace {

// A texture holding the given bytes.
TexturePtr make(std::uint64_t w, std::uint64_t h, std::int32_t format, const std::vector<std::uint8_t>& bytes) {
    auto t = std::make_shared<Texture>(w, h, format);
    // The list must fit the pixel buffer, because its length alone sets how much is copied. An
    // empty list leaves the pixels as the constructor made them.
    if (!bytes.empty()) std::memcpy(t->image->imageNoLoad().data, bytes.data(), bytes.size());
    return t;
}

// Indexes here count from the first stored row, whereas getPixel and setPixel count rows from the
// last one.
const std::uint8_t* bytesOf(const TexturePtr& t) { return static_cast<const std::uint8_t*>(t->image->imageNoLoad().data); }
Image& record(const TexturePtr& t) { return t->image->imageNoLoad(); }

TEST(ImageOpsAccess, PixelsRoundTripAndClamp) {
    auto t = make(256, 1, TextureImage::R8, {});
    for (int b = 0; b < 256; ++b) static_cast<std::uint8_t*>(record(t).data)[b] = std::uint8_t(b);
    // Reading gives b / 255 as a double and writing turns it back into a byte; no value may drift
    // by one on the way.
    for (std::uint64_t i = 0; i < 256; ++i) setPixel(getPixel(record(t), i), record(t), i);
    for (int b = 0; b < 256; ++b) ASSERT_EQ(bytesOf(t)[b], b);
    setPixel({1.2, 0, 0, 1}, record(t), 0);
    EXPECT_EQ(bytesOf(t)[255], 255); // row 0 is the last stored row; one row here
    // Byte 5 still holds 5 from the round trip, so finding 0 shows that the negative value was
    // clamped and written.
    setPixel({-0.5, 0, 0, 1}, record(t), 5);
    EXPECT_EQ(bytesOf(t)[5], 0);

    // Bottom-up addressing: row 0 of the accessors is the last stored row.
    auto two = make(1, 2, TextureImage::R8, {10, 20});
    // The bytes are stored as 10, then 20, so row 0 reads the 20. R8 has no alpha channel, and row
    // 1 reports alpha as 1.
    EXPECT_DOUBLE_EQ(getPixel(record(two), 0, 0).r, 20 / 255.0);
    EXPECT_DOUBLE_EQ(getPixel(record(two), 0, 1).a, 1.0);
}

TEST(ImageOpsAccess, Sampling) {
    auto t = make(4, 1, TextureImage::R8, {0, 100, 200, 250});
    // The coordinates 0.125, 0.375, 0.625 and 0.875 are the centres of the four texels, where the
    // sample is the stored byte without any blending.
    for (std::uint64_t x = 0; x < 4; ++x) EXPECT_EQ(sampleChannel(record(t), 0, (x + 0.5) / 4, 0.5), bytesOf(t)[x]);
    EXPECT_EQ(sampleChannel(record(t), 0, 0.0, 0.5), 0); // clamped, no blend with the last column
    // Whole turns are dropped, so 1.25 and 0.25 must name the same place in the image.
    const Pixel a = sampleWrapped(record(t), 1.25, 0), b = sampleWrapped(record(t), 0.25, 0);
    EXPECT_DOUBLE_EQ(a.r, b.r);
    // NaN compares false with every bound, so it needs care before it becomes a pixel index; the
    // expected red is 0.
    EXPECT_DOUBLE_EQ(sampleWrapped(record(t), std::nan(""), 0).r, 0.0);
    // A default record has no pixels to read, and sampling it gives opaque black.
    Image empty;
    const Pixel none = sampleWrapped(empty, 0.5, 0.5);
    EXPECT_EQ(none.a, 1.0);
    EXPECT_EQ(none.r, 0.0);
}

TEST(ImageOpsAccess, PackAndCompose) {
    auto dest = make(2, 1, TextureImage::RGB8, {});
    // With no source images the three constant bytes fill their channels in every pixel.
    packChannels(nullptr, nullptr, nullptr, 1, 2, 3, record(dest));
    EXPECT_EQ(std::vector<std::uint8_t>(bytesOf(dest), bytesOf(dest) + 6), (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3}));
    auto redSource = make(2, 2, TextureImage::R8, {0, 200, 100, 100}); // other height: resampled
    packChannels(&record(redSource), nullptr, nullptr, 0, 0, 0, record(dest));
    // The two source rows are averaged per column as plain bytes: (0 + 100) / 2 is 50 and (200 +
    // 100) / 2 is 150. Averaging in linear light would give about 73 for the first. Index 3 is the
    // red of the second RGB pixel.
    EXPECT_EQ(bytesOf(dest)[0], 50);
    EXPECT_EQ(bytesOf(dest)[3], 150);

    struct Case {
        bool invert, multiply;
        std::uint8_t source, existing, expected;
    };
    // Without multiply the existing alpha is replaced, so 77 stays 77 and an inverted 0 becomes
    // 255. With multiply an existing 255 is the neutral factor: 128 stays 128, and inverted it is
    // 255 - 128 = 127.
    const Case cases[] = {{false, false, 77, 0, 77}, {true, false, 0, 0, 255}, {false, true, 128, 255, 128}, {true, true, 128, 255, 127}};
    for (const Case& c : cases) {
        auto rgba = make(1, 1, TextureImage::RGBA8, {0, 0, 0, c.existing});
        auto alpha = make(1, 1, TextureImage::R8, {c.source});
        const std::uint8_t color[3] = {9, 8, 7};
        composeColorAlpha(nullptr, &record(alpha), color, nullptr, record(rgba), c.invert, c.multiply);
        EXPECT_EQ(bytesOf(rgba)[3], c.expected);
        EXPECT_EQ(bytesOf(rgba)[0], 9);
    }
    auto rgba = make(1, 1, TextureImage::RGBA8, {});
    const std::uint8_t color[3] = {1, 2, 3}, alpha = 4;
    composeColorAlpha(nullptr, nullptr, color, &alpha, record(rgba), false, false);
    EXPECT_EQ(std::vector<std::uint8_t>(bytesOf(rgba), bytesOf(rgba) + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// A selection made on use leaves the file undecoded until its pixels are
// asked for, and then holds exactly what the immediate selection holds.
TEST(ImageOpsAccess, ChannelsSelectedOnUseEqualTheImmediateSelection) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("tsn_select_on_use_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "rgba.png").string();
    const std::vector<std::uint8_t> pixels{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                           13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    // The last argument is the row stride: 3 pixels of 4 bytes.
    ASSERT_TRUE(stbi_write_png(path.c_str(), 3, 2, 4, pixels.data(), 12));

    // Covers single channels, a pair, a reversed triple, all four in another order (so not the
    // identity) and one channel taken twice.
    const std::vector<std::vector<std::int32_t>> selections{{2}, {3}, {0, 1}, {2, 1, 0}, {3, 0, 1, 2}, {1, 1}};
    for (const auto& channels : selections) {
        SCOPED_TRACE(::testing::PrintToString(channels));
        // Two textures on the same file, because the immediate selection decodes its source, while
        // the other one must be seen to stay undecoded.
        auto now = std::make_shared<Texture>(path, false);
        auto later = std::make_shared<Texture>(path, false);
        ASSERT_TRUE(now->image->loadHeader());
        ASSERT_TRUE(later->image->loadHeader());
        auto immediate = selectChannels(now, channels);
        auto onUse = selectChannelsOnUse(later, channels);
        ASSERT_NE(onUse, later);
        EXPECT_EQ(later->image->state, TextureImage::HeaderLoaded); // nothing decoded yet
        EXPECT_TRUE(onUse->image->pixelsDeferred());
        // The checks through imageHeader have to come before the first bytesOf on this texture,
        // which is what makes the pixels.
        EXPECT_EQ(onUse->image->imageHeader().format, record(immediate).format);
        EXPECT_EQ(onUse->image->imageHeader().width, 3u);
        EXPECT_EQ(onUse->image->imageHeader().height, 2u);
        EXPECT_EQ(onUse->image->source.channelMask, immediate->image->source.channelMask);
        EXPECT_EQ(onUse->image->usedChannels, immediate->image->usedChannels);
        const std::size_t size = TextureImage::checkedByteCount(3, 2, record(immediate).format);
        // Despite its name, imageNoLoad inside bytesOf produces deferred pixels; no load() call is
        // needed first.
        ASSERT_NE(bytesOf(onUse), nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(bytesOf(onUse), bytesOf(onUse) + size),
                  std::vector<std::uint8_t>(bytesOf(immediate), bytesOf(immediate) + size));
        EXPECT_EQ(record(onUse).directRows, record(immediate).directRows);
    }

    // The identity and a missing channel give the texture itself, as the
    // immediate selection does; so does an image already in memory.
    auto file = std::make_shared<Texture>(path, false);
    ASSERT_TRUE(file->image->loadHeader());
    // Channels 0 to 3 in order change nothing, and 4 lies past the last channel. The comparison is
    // of pointers, so no copy may be made.
    EXPECT_EQ(selectChannelsOnUse(file, {0, 1, 2, 3}), file);
    EXPECT_EQ(selectChannelsOnUse(file, {4}), file);
    auto memory = make(1, 1, TextureImage::RGBA8, {1, 2, 3, 4});
    auto red = selectChannelsOnUse(memory, {0});
    EXPECT_FALSE(red->image->pixelsDeferred());
    EXPECT_EQ(bytesOf(red)[0], 1);

    // A file gone before the pixels are needed gives a failed, empty image.
    auto vanishing = std::make_shared<Texture>(path, false);
    ASSERT_TRUE(vanishing->image->loadHeader());
    auto blue = selectChannelsOnUse(vanishing, {2});
    // Deletion has to fall between the header load and the first record() call. The selection is
    // then already set up, and the failure can only appear when the pixels are made.
    fs::remove_all(folder);
    EXPECT_EQ(record(blue).data, nullptr);
    EXPECT_EQ(blue->image->state, TextureImage::Failed);
}

TEST(ImageOpsAccess, ChannelsNormalsAndBackground) {
    auto rgba = make(1, 1, TextureImage::RGBA8, {1, 2, 3, 4});
    auto rgb = selectChannels(rgba, {0, 1, 2});
    EXPECT_EQ(record(rgb).format, TextureImage::RGB8);
    auto a = selectChannels(rgba, {3});
    EXPECT_EQ(record(a).format, TextureImage::R8);
    EXPECT_EQ(bytesOf(a)[0], 4);
    EXPECT_EQ(selectChannels(rgba, {0, 1, 2, 3}), rgba);
    EXPECT_EQ(selectChannels(rgba, {4}), rgba);

    Image rgbRecord = record(rgb);
    // RGB8 has no alpha to remove, and the call still reports success.
    EXPECT_TRUE(dropAlpha(rgbRecord));

    auto normal = make(1, 1, TextureImage::RGB8, {200, 30, 255});
    // A factor of 1 returns the same texture, not an equal copy.
    EXPECT_EQ(scaleNormalMap(normal, 1.0), normal);
    auto flat = scaleNormalMap(normal, 0.0);
    // A factor of 0 moves red and green to the middle of the range, where 127.5 is expected as
    // 127, and leaves blue at 255.
    EXPECT_EQ(std::vector<std::uint8_t>(bytesOf(flat), bytesOf(flat) + 3), (std::vector<std::uint8_t>{127, 127, 255}));
    // One channel cannot hold a normal, and the result is null, not the input texture.
    EXPECT_EQ(scaleNormalMap(make(1, 1, TextureImage::R8, {1}), 0.5), nullptr);

    struct Case {
        std::uint32_t height;
        std::int32_t code;
        float first, last, alpha;
    };
    // The grey gradient runs from 0.9 in the first stored row to 0.7 in the last. A single row
    // takes 0.9, a case where dividing by height - 1 would divide by zero. Code 7 is no known
    // background and gives transparent black.
    const Case cases[] = {{2, GradientGray, 0.9f, 0.7f, 1}, {1, GradientGray, 0.9f, 0.9f, 1}, {2, 7, 0, 0, 0}, {2, White, 1, 1, 1}};
    for (const Case& c : cases) {
        auto target = make(1, c.height, TextureImage::RGBA32F, {});
        fillBackground(1, c.height, record(target), c.code);
        const auto* f = static_cast<const float*>(record(target).data);
        EXPECT_FLOAT_EQ(f[0], c.first);
        // The image is one pixel wide with four floats per pixel, so this is the red of the last
        // row.
        EXPECT_FLOAT_EQ(f[4 * (c.height - 1)], c.last);
        EXPECT_EQ(f[3], c.alpha);
    }

    std::vector<std::uint8_t> mask{0, 0, 0, 0, 9, 0, 0, 0, 0};
    EXPECT_EQ(dilateMask(mask, 3, 3, 0), (std::pair<std::uint32_t, std::uint32_t>{3, 3}));
    // The mask is replaced by a larger one with a border of one pixel on each side: 3 + 2 * 1 = 5.
    // The centre moves to row 2, column 2. Index 6 is row 1, column 1, its diagonal neighbour, and
    // takes the value 9; the corner at index 0 is two steps away and stays 0.
    const auto size = dilateMask(mask, 3, 3, 1);
    EXPECT_EQ(size, (std::pair<std::uint32_t, std::uint32_t>{5, 5}));
    EXPECT_EQ(mask[6], 9);
    EXPECT_EQ(mask[0], 0);
}

TEST(ImageOpsResample, SizesAndChains) {
    auto t = make(2, 2, TextureImage::RGBA8, {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255});
    auto one = resize(record(t), 1, 1);
    // Half the pixels are 0 and half 255. In linear light the mean is 255 * 0.5^(1/2.2), about
    // 186, whereas alpha is averaged directly: 127.5 rounds to 128.
    EXPECT_EQ(std::vector<std::uint8_t>(bytesOf(one), bytesOf(one) + 4), (std::vector<std::uint8_t>{186, 186, 186, 128}));
    auto same = resize(record(t), 2, 2);
    EXPECT_EQ(std::memcmp(bytesOf(same), bytesOf(t), 16), 0);
    auto zero = resize(record(t), 0, 0);
    // A requested side of 0 is raised to 1, so the result always has a pixel.
    EXPECT_EQ(record(zero).width, 1u);

    struct RoundCase {
        std::uint64_t n;
        std::int32_t mode;
        std::uint64_t expected;
    };
    // Mode 3 takes the nearest power and goes up on a tie: 3 becomes 4, 6 becomes 8, and 700
    // becomes 512 (188 away, against 324 to 1024). Mode 2 goes down. Mode 1 moves on even from an
    // exact power, 1024 to 2048, but keeps 1.
    const RoundCase rounds[] = {{3, 3, 4}, {5, 3, 4}, {6, 3, 8}, {700, 3, 512}, {1024, 1, 2048}, {1000, 2, 512}, {1, 1, 1}, {0, 3, 0}};
    for (const auto& c : rounds) EXPECT_EQ(roundToPowerOfTwo(c.n, c.mode), c.expected) << c.n;
    // Zero needs its own check, since the usual bit test n & (n - 1) would accept it.
    EXPECT_FALSE(isPowerOfTwo(0));
    EXPECT_TRUE(isPowerOfTwo(1));

    struct LimitCase {
        std::uint64_t w, h, side, ew, eh;
        bool same;
    };
    // Both sides shrink by the factor that brings the longer one to the limit: 2048 / 4000 is
    // 0.512, and 3000 * 0.512 is 1536. An image already within the limit comes back as the same
    // object.
    const LimitCase limits[] = {{1024, 512, 2048, 1024, 512, true}, {4096, 4096, 2048, 2048, 2048, false}, {4000, 3000, 2048, 2048, 1536, false}};
    for (const auto& c : limits) {
        auto big = std::make_shared<Texture>(c.w, c.h, TextureImage::R8);
        auto limited = limitTextureSide(big, c.side);
        EXPECT_EQ(limited == big, c.same);
        EXPECT_EQ(record(limited).width, c.ew);
        EXPECT_EQ(record(limited).height, c.eh);
    }
    auto wide = std::make_shared<Texture>(4000, 1000, TextureImage::R8);
    // Each side is held to its own limit: a height of 1000 already fits and stays, where a
    // proportional shrink would give 512.
    EXPECT_EQ(record(shrinkTextureToFit(wide, 2048, 2048)).height, 1000u);
    // An unknown size stays unknown: the texture comes back unchanged.
    auto unread = std::make_shared<Texture>(std::make_shared<TextureImage>("/nonexistent.png", false), TextureSampler{});
    EXPECT_EQ(limitTextureSide(unread, 16), unread);

    // 3 * 0.5 is 1.5 and is cut to 1, not rounded to 2. The temporary textures live to the end of
    // the statement, so the references into them stay valid.
    EXPECT_EQ(record(scale(record(make(3, 1, TextureImage::R8, {1, 2, 3})), 0.5)).width, 1u);
    // A side of 1 ends the chain at once, even though the other side could still be halved.
    EXPECT_TRUE(buildMipChain(record(std::make_shared<Texture>(1, 512, TextureImage::R8))).empty());
    const auto chain = buildMipChain(record(std::make_shared<Texture>(1000, 300, TextureImage::R8)));
    // The chain leaves out the full-size image and halves with truncation until a side reaches 1:
    // 500x150, 250x75, 125x37, 62x18, 31x9, 15x4, 7x2, 3x1.
    ASSERT_EQ(chain.size(), 8u);
    EXPECT_EQ(record(chain[0]).width, 500u);
    EXPECT_EQ(record(chain[1]).height, 75u);
    EXPECT_EQ(record(chain.back()).width, 3u);
    EXPECT_EQ(record(chain.back()).height, 1u);

    setStringSetting(StringSettingId::CompactPowerOfTwoTextures, "round");
    // Reading the mode after each change shows that it follows the setting and is not kept from
    // the first use.
    EXPECT_EQ(getPowerOfTwoMode(), PowerOfTwoRound);
    setStringSetting(StringSettingId::CompactPowerOfTwoTextures, "ceil");
    EXPECT_EQ(getPowerOfTwoMode(), PowerOfTwoCeil);
}

TEST(ImageOpsResample, FloatImagesAreResampledLinearly) {
    auto t = std::make_shared<Texture>(2, 1, TextureImage::R32F);
    float* f = static_cast<float*>(record(t).data);
    f[0] = 0.0f, f[1] = 1.0f;
    auto one = resize(record(t), 1, 1);
    // Float pixels carry no gamma: the mean of 0 and 1 is 0.5, where the 8-bit rule would give
    // about 0.73.
    EXPECT_FLOAT_EQ(static_cast<const float*>(record(one).data)[0], 0.5f);
}

// Downscales agree with OpenCV's area interpolation applied in linear light.
TEST(ImageOpsResample, AgreesWithOpenCVAreaInLinearLight) {
    // A fixed seed gives the same pixels in each run, so a failure can be repeated.
    std::mt19937 random(17);
    const int w = 96, h = 64;
    std::vector<std::uint8_t> pixels(std::size_t(w * h * 3));
    for (auto& p : pixels) p = std::uint8_t(random() % 256);
    auto t = make(w, h, TextureImage::RGB8, pixels);
    // The matrix borrows the vector's memory, so pixels must stay alive and keep its size while
    // source is in use.
    cv::Mat source(h, w, CV_8UC3, pixels.data()), linear;
    source.convertTo(linear, CV_32FC3);
    // The values stay in 0 to 255 without being divided first. The constant factor 255^2.2 passes
    // through the averaging and is cancelled by the inverse power below.
    cv::pow(linear, 2.2, linear);
    // The first two sizes average whole blocks of 2x2 and 4x4 pixels. 37 x 23 does not divide the
    // source, so pixels on block borders count by the part they cover.
    for (auto [dw, dh] : {std::pair<int, int>{48, 32}, {24, 16}, {37, 23}}) {
        cv::Mat reduced;
        cv::resize(linear, reduced, cv::Size(dw, dh), 0, 0, cv::INTER_AREA);
        cv::pow(reduced, 1 / 2.2, reduced);
        auto mine = resize(record(t), std::uint64_t(dw), std::uint64_t(dh));
        int worst = 0;
        for (int y = 0; y < dh; ++y) {
            for (int x = 0; x < dw; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const int expected = int(std::lround(reduced.at<cv::Vec3f>(y, x)[c]));
                    worst = std::max(worst, std::abs(expected - int(bytesOf(mine)[3 * (x + dw * y) + c])));
                }
            }
        }
        // One step of difference is allowed for rounding between the two calculations.
        EXPECT_LE(worst, 1) << dw << " x " << dh;
    }
}

TEST(ImageOpsAnalysis, FlatnessGreyAndFractions) {
    auto checker = make(2, 2, TextureImage::RGB8, {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0});
    std::uint32_t color = 0;
    // The mean is 186, so the black pixels lie 186 away from it and the white ones 69. A tolerance
    // of 200 accepts that and 100 does not.
    EXPECT_TRUE(isFlatRGB8(record(checker), 200, color));
    EXPECT_EQ(color & 0xFF, 186u);
    EXPECT_FALSE(isFlatRGB8(record(checker), 100, color));
    std::uint64_t channels = 0;
    std::uint8_t r, g, b, a;
    EXPECT_FALSE(isFlatColor(record(checker), 100, channels, r, g, b, a));
    // The outputs are filled in even when the answer is false; an image without alpha reports 255.
    EXPECT_EQ(channels, 3u);
    EXPECT_EQ(a, 255);

    auto alphaHalf = make(2, 2, TextureImage::RGBA8, {5, 5, 5, 0, 5, 5, 5, 255, 5, 5, 5, 0, 5, 5, 5, 255});
    EXPECT_FALSE(isFlatColor(record(alphaHalf), 100, channels, r, g, b, a));
    // Colour is the same throughout, so alpha alone makes this image uneven: its mean is 128, and
    // 0 lies 128 away, beyond the tolerance of 100.
    EXPECT_EQ(a, 128);
    auto single = make(1, 1, TextureImage::RGBA8, {1, 2, 3, 4});
    EXPECT_TRUE(isFlatColor(record(single), 0, channels, r, g, b, a));
    EXPECT_EQ(a, 4);
    // One pixel high: every pixel averaged.
    auto row = make(4, 1, TextureImage::R8, {0, 0, 255, 255});
    EXPECT_EQ(representativeColorR8(record(row)), 186);

    EXPECT_TRUE(isGrayscale(record(make(1, 1, TextureImage::RGB8, {10, 11, 9}))));
    // The spread is 2 in both images. In the first, green and blue are each within 1 of red; here
    // green is 2 away.
    EXPECT_FALSE(isGrayscale(record(make(1, 1, TextureImage::RGB8, {10, 12, 10}))));
    auto floats = std::make_shared<Texture>(1, 1, TextureImage::RGB32F);
    float* f = static_cast<float*>(record(floats).data);
    // Float channels do not get the one-step tolerance of bytes: a difference of 0.00001 is
    // enough.
    f[0] = 0.5f, f[1] = 0.5f, f[2] = 0.50001f;
    EXPECT_FALSE(isGrayscale(record(floats)));

    // 0.5 corresponds to 127.5 in bytes, so 200 and 255 are above it: 2 of 4 pixels.
    EXPECT_DOUBLE_EQ(fractionAbove(record(make(4, 1, TextureImage::R8, {0, 100, 200, 255})), 0.5, 0, 0, 0), 0.5);
    Image empty;
    // No pixels give 0 instead of a division of zero by zero.
    EXPECT_EQ(fractionAbove(empty, 0.5, 0, 0, 0), 0.0);
}

} // namespace
} // namespace tsnx::ImageOps
