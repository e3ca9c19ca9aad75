/*
 * Checks mip chain building and power-of-two resampling by handing small images to the builders
 * and comparing the output bytes with sizes, block means or samples worked out separately. A view
 * only points at its pixels, so the tests keep the backing array or vector alive while a view uses
 * it. Entry 0 of a chain is the first reduced level, not the image itself, which is why failure
 * messages print k + 1. Several tests reuse one chain for successive builds, so they also rely on
 * a build replacing what the chain held before.
 */
#include "image/MipChain.h"

#include "image/TexelAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace tsn {
namespace {

TEST(MipChainTest, PowerOfTwoHelpers) {
    // Ties round up: 3 lies midway between 2 and 4 and gives 4, and likewise 6 gives 8 and 12
    // gives 16. Zero gives 1, so a result can serve as an image side.
    const std::pair<std::uint64_t, std::uint64_t> nearest[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 4},
                                                               {6, 8}, {12, 16}, {11, 8}, {1024, 1024}};
    for (const auto& [n, p] : nearest) EXPECT_EQ(nearestPowerOfTwo(n), p) << n;
    // The nearest power would be 2^64, which does not fit in 64 bits, so the result stays at 2^63.
    EXPECT_EQ(nearestPowerOfTwo(~std::uint64_t(0)), std::uint64_t(1) << 63); // no endless doubling
    for (std::uint64_t n : {1u, 2u, 64u, 1u << 31}) EXPECT_TRUE(isPowerOfTwo(n)) << n;
    for (std::uint64_t n : {0u, 3u, 6u, 96u}) EXPECT_FALSE(isPowerOfTwo(n)) << n;
}

TEST(MipChainTest, LevelSizesFollowThePowerOfTwoSize) {
    struct Case {
        std::uint64_t width, height;
        std::int32_t format;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> levels;
    };
    // The first entry listed is already half of the rounded size. In these rows the number of
    // levels is the whole part of log2 of the longer original side, not of the rounded one: 6
    // gives 2 levels, so the chain from 8 x 8 ends at 2 x 2, while 5 gives 2 levels and the chain
    // from 4 x 4 reaches 1 x 1.
    const Case cases[] = {
        {1, 1, RGBA8, {}},
        {256, 64, R8, {{128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {6, 6, RGB8, {{4, 4}, {2, 2}}},   // through 8 x 8
        {3, 5, RGBA8, {{2, 2}, {1, 1}}},  // through 4 x 4
        {4, 2, R32F, {{2, 1}, {1, 1}}},
        {2, 4, RGB32F, {{1, 2}, {1, 1}}},
        {8, 1, RGBA32F, {{4, 1}, {2, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pixels(c.width * c.height * bytesPerTexel(c.format), 7);
        TextureView view;
        view.width = c.width;
        view.height = c.height;
        view.format = c.format;
        view.data = pixels.data();
        MipChain chain;
        buildMipChain(view, chain);
        // Must be an assertion that stops the test, because the loop below indexes c.levels with
        // positions taken from the chain.
        ASSERT_EQ(chain.size(), c.levels.size()) << c.width << " x " << c.height;
        for (std::size_t k = 0; k < chain.size(); ++k) {
            // Levels are packed without row padding: the 2 x 2 level of the 6 x 6 RGB8 image holds
            // 2 * 2 * 3 = 12 bytes.
            EXPECT_EQ(chain[k].size(), c.levels[k].first * c.levels[k].second * bytesPerTexel(c.format))
                << c.width << " x " << c.height << " level " << k + 1;
        }
    }
}

TEST(MipChainTest, LevelsAverageBlocksAsStored) {
    // Two rows stored bottom-up, a UV transform that the chain ignores.
    std::uint8_t pixels[16] = {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
    TextureView view;
    view.width = 2;
    view.height = 2;
    view.format = RGBA8;
    view.directRows = 0;
    view.uvMatrix[0] = 3.0;
    view.uvOffset[1] = 0.25;
    view.data = pixels;
    MipChain chain;
    buildMipChain(view, chain);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0], (MipLevel{127, 127, 127, 127})); // 127.5 truncated

    // Float levels: a 4 x 4 ramp halves to block means.
    float ramp[16];
    // Each value equals its index, so the means are easy to trace: the first block holds 0, 1, 4
    // and 5, mean 2.5, and the last holds 10, 11, 14 and 15, mean 12.5. The four means average to
    // 7.5.
    for (int i = 0; i < 16; ++i) ramp[i] = float(i);
    TextureView floats;
    floats.width = 4;
    floats.height = 4;
    floats.format = R32F;
    floats.data = ramp;
    // The chain still holds the single RGBA8 level from above, so this build also has to change
    // the level count and sizes.
    buildMipChain(floats, chain);
    ASSERT_EQ(chain.size(), 2u);
    float level1[4], level2;
    std::memcpy(level1, chain[0].data(), sizeof level1);
    std::memcpy(&level2, chain[1].data(), sizeof level2);
    EXPECT_FLOAT_EQ(level1[0], 2.5f);
    EXPECT_FLOAT_EQ(level1[1], 4.5f);
    EXPECT_FLOAT_EQ(level1[2], 10.5f);
    EXPECT_FLOAT_EQ(level1[3], 12.5f);
    EXPECT_FLOAT_EQ(level2, 7.5f);
}

TEST(MipChainTest, LevelsEqualTheBilinearSampleAtTexelCentres) {
    // Every format, both row orders, a side of one texel: each texel of
    // every level is the bilinear sample of the level above at its centre. The larger
    // size puts many byte blocks whose exact mean is a whole byte through
    // the halving, where rounding decides the truncated result.
    std::uint32_t state = 7;
    // The generator state runs on across all combinations, so the images differ from one another
    // but are the same on each run.
    for (std::int32_t format : {R8, R32F, RGB8, RGBA8, RGB32F, RGBA32F}) {
        for (std::int32_t directRows : {0, 1}) {
            for (const auto& [w, h] : {std::pair<std::uint64_t, std::uint64_t>{16, 8}, {1, 8}, {4, 1}, {256, 128}}) {
                std::vector<std::uint8_t> pixels(w * h * bytesPerTexel(format));
                if (isFloatFormat(format)) {
                    for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
                        state = state * 1664525u + 1013904223u;
                        // The shift leaves 24 bits, which a float holds exactly, so the values lie
                        // in [0, 1) without rounding.
                        const float f = float(state >> 8) / float(1 << 24);
                        std::memcpy(pixels.data() + 4 * i, &f, 4);
                    }
                } else {
                    for (auto& p : pixels) {
                        state = state * 1664525u + 1013904223u;
                        p = std::uint8_t(state >> 24);
                    }
                }
                TextureView view;
                view.width = w;
                view.height = h;
                view.format = format;
                view.directRows = directRows;
                view.wrapS = WrapClamp;
                view.data = pixels.data();
                MipChain chain;
                buildMipChain(view, chain);
                ASSERT_FALSE(chain.empty());
                TextureView above = view;
                for (std::size_t k = 0; k < chain.size(); ++k) {
                    TextureView level = above;
                    // Built levels are described with direct rows whatever order the source has,
                    // so only the first halving samples a view with the order under test.
                    level.directRows = 1;
                    level.width = std::max<std::uint64_t>(1, above.width / 2);
                    level.height = std::max<std::uint64_t>(1, above.height / 2);
                    MipLevel expected(chain[k].size());
                    level.data = expected.data();
                    for (std::uint64_t y = 0; y < level.height; ++y) {
                        for (std::uint64_t x = 0; x < level.width; ++x) {
                            // With an even side the centre falls midway between two texels, so
                            // four texels weigh a quarter each: for 16 to 8, x = 0 gives u =
                            // 0.0625, and 0.0625 * 16 - 0.5 = 0.5. A side of one stays at its only
                            // texel's centre.
                            storeTexel(sampleBilinear(above, (x + 0.5) / double(level.width),
                                                      (y + 0.5) / double(level.height)),
                                       x + y * level.width, level, false);
                        }
                    }
                    EXPECT_EQ(chain[k], expected) << "format " << format << " rows " << directRows << " " << w << "x"
                                                  << h << " level " << k + 1;
                    above = level;
                    // The next level is checked against the chain's own bytes, so one wrong level
                    // does not make the later ones fail too. The pointer also has to leave
                    // expected, which is destroyed at the end of this iteration.
                    above.data = chain[k].data();
                }
            }
        }
    }
}

TEST(MipChainTest, RebuiltChainHoldsOnlyTheNewImage) {
    // Levels are resized without zeroing: a chain built again from another
    // image, larger or smaller, equals a chain built fresh from it.
    const auto image = [](std::uint64_t side, std::uint8_t seed) {
        std::vector<std::uint8_t> pixels(side * side * 4);
        // The remainder is taken before the seed is added, and the cast then wraps: with seed 200,
        // i = 6 gives 200 + 222 = 422, stored as 166.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(seed + i * 37 % 251);
        return pixels;
    };
    std::vector<std::uint8_t> large = image(64, 9), small = image(16, 200);
    TextureView view;
    view.format = RGBA8;
    // Changes the shared view on each call, so a view left by one build must not be taken for
    // another image's.
    const auto build = [&view](std::vector<std::uint8_t>& pixels, std::uint64_t side, MipChain& chain) {
        view.width = view.height = side;
        view.data = pixels.data();
        buildMipChain(view, chain);
    };
    MipChain reused, freshSmall, freshLarge;
    build(large, 64, reused);
    // Shrinks the chain from the levels of a side of 64 to those of a side of 16; the later build
    // with the large image grows it again.
    build(small, 16, reused);
    build(small, 16, freshSmall);
    EXPECT_EQ(reused, freshSmall);
    build(large, 64, reused);
    build(large, 64, freshLarge);
    EXPECT_EQ(reused, freshLarge);
}

TEST(MipChainTest, UnknownFormatsAndEmptyViewsLeaveTheChain) {
    std::uint8_t pixels[64] = {};
    TextureView view;
    view.width = 4;
    view.height = 4;
    view.format = 9;
    view.data = pixels;
    // A marker that no RGBA8 build could produce, as 3 bytes are not a whole number of texels.
    // Since a call that builds nothing keeps old contents, a filled chain does not show that the
    // last call produced levels.
    MipChain chain{{1, 2, 3}};
    buildMipChain(view, chain);
    EXPECT_EQ(chain, (MipChain{{1, 2, 3}}));
    // The format is made valid again so that the zero width alone stops the build.
    view.format = RGBA8;
    view.width = 0;
    buildMipChain(view, chain);
    EXPECT_EQ(chain, (MipChain{{1, 2, 3}}));
    // A 1 x 1 image has no levels.
    view.width = 1;
    view.height = 1;
    buildMipChain(view, chain);
    EXPECT_EQ(chain, (MipChain{{1, 2, 3}}));
}

TEST(MipChainTest, ResampledViewKeepsFormatAndWraps) {
    std::uint8_t pixels[3 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    TextureView view;
    view.width = 3;
    view.height = 3;
    view.format = R8;
    view.wrapS = WrapClamp;
    view.wrapT = WrapClamp;
    view.data = pixels;
    std::vector<std::uint8_t> storage;
    const TextureView result = resampleToPowerOfTwo(view, storage);
    EXPECT_EQ(result.width, 4u);
    EXPECT_EQ(result.height, 4u);
    EXPECT_EQ(result.format, R8);
    EXPECT_EQ(result.wrapS, WrapClamp);
    // The returned view points into storage, so storage has to outlive it and must not be resized
    // meanwhile.
    EXPECT_EQ(result.data, storage.data());
    ASSERT_EQ(storage.size(), 16u);
    // The corner texel centres sample the clamped corners.
    EXPECT_EQ(storage[0], 10);
    EXPECT_EQ(storage[15], 90);
    // Power-of-two views come back unchanged.
    view.width = 1;
    view.height = 2;
    std::vector<std::uint8_t> unused;
    // No copy is made here and the storage stays empty, so callers have to read through the
    // returned view, not the storage.
    EXPECT_EQ(resampleToPowerOfTwo(view, unused).data, view.data);
    EXPECT_TRUE(unused.empty());
}

} // namespace
} // namespace tsn
