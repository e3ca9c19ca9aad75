/*
 * Checks how texels are addressed, encoded, decoded and sampled, first through the plain view
 * functions and then through the shader texture objects made from a view. Most tests lay a view
 * over a small local buffer, store or sample through it, and compare with values worked out by
 * hand. Views borrow their memory, so each buffer has to outlive the view on it. The two routes do
 * not decode alike for every format, so expectations for one cannot simply be carried over to the
 * other.
 */
#include "image/ShaderTexture.h"
#include "image/TexelAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace tsn {
namespace {

// Leaves the wrap modes and the UV transform at the view's defaults; tests that depend on them set
// them afterwards.
TextureView viewOf(void* data, std::uint64_t width, std::uint64_t height, std::int32_t format, int directRows = 1) {
    TextureView view;
    view.data = data;
    view.width = width;
    view.height = height;
    view.format = format;
    view.directRows = directRows;
    return view;
}

void expectColor(const Color& c, double r, double g, double b, double a, const char* what) {
    EXPECT_NEAR(c.r, r, 1e-12) << what;
    EXPECT_NEAR(c.g, g, 1e-12) << what;
    EXPECT_NEAR(c.b, b, 1e-12) << what;
    EXPECT_NEAR(c.a, a, 1e-12) << what;
}

TEST(TexelAccessTest, FetchAndStorePerFormat) {
    // A colour stored and fetched again per format.
    struct Case {
        std::int32_t format;
        Color stored;
        Color fetched;
    };
    // Times 255 these give 51, 102, 153 and 204, so truncation to bytes loses nothing.
    const Color c{0.2, 0.4, 0.6, 0.8};
    // One-channel formats differ on fetch: R8 spreads its value over red, green and blue, while
    // R32F fills red only. Formats without alpha read back as opaque.
    const Case cases[] = {
        {R8, c, {51 / 255.0, 51 / 255.0, 51 / 255.0, 1}},
        {R32F, c, {double(0.2f), 0, 0, 1}},
        {RGB8, c, {51 / 255.0, 102 / 255.0, 153 / 255.0, 1}},
        {RGBA8, c, {51 / 255.0, 102 / 255.0, 153 / 255.0, 204 / 255.0}},
        {RGB32F, c, {double(0.2f), double(0.4f), double(0.6f), 1}},
        {RGBA32F, c, {double(0.2f), double(0.4f), double(0.6f), double(0.8f)}},
    };
    for (const Case& k : cases) {
        // Room for six texels of the largest format, RGBA32F at 16 bytes each.
        std::vector<std::uint8_t> pixels(16 * 6, 0);
        const TextureView view = viewOf(pixels.data(), 3, 2, k.format);
        // Index 4 is the texel at x = 1, y = 1 of the 3 x 2 image, since 1 + 1 * 3 = 4.
        storeTexel(k.stored, 4, view, false);
        const Color got = fetchTexel(view, 4);
        expectColor(got, k.fetched.r, k.fetched.g, k.fetched.b, k.fetched.a, "format");
        // Outside the image: nothing stored, (0, 0, 0, 1) fetched.
        const std::vector<std::uint8_t> before = pixels;
        // Index 6 is the first one past the image. For formats smaller than RGBA32F it still lies
        // inside the buffer, so a stray write would show in the comparison.
        storeTexel(c, 6, view, false);
        EXPECT_EQ(pixels, before);
        expectColor(fetchTexel(view, 6), 0, 0, 0, 1, "outside");
    }
    std::uint8_t unknown[16] = {};
    expectColor(fetchTexel(viewOf(unknown, 1, 1, 9), 0), 0, 0, 0, 1, "unknown format");
}

TEST(TexelAccessTest, RowOrderAndAddressing) {
    std::vector<std::uint8_t> pixels(12);
    // Each byte equals its own offset, so a fetched value tells which byte was read.
    for (int i = 0; i < 12; ++i) pixels[std::size_t(i)] = std::uint8_t(i);
    const TextureView reversed = viewOf(pixels.data(), 4, 3, R8, 0);
    const TextureView direct = viewOf(pixels.data(), 4, 3, R8, 1);
    // Logical row 0 of a reversed image is the last stored one, here row 2, which starts at 2 * 4
    // = 8. By the same rule, logical row 2 at x = 1 reads byte 1.
    EXPECT_EQ(storageIndex(reversed, 0), 8u);
    EXPECT_EQ(storageIndex(direct, 0), 0u);
    EXPECT_NEAR(fetchTexelAt(reversed, 1, 2).r, 1 / 255.0, 1e-15);
    EXPECT_NEAR(fetchTexelAt(direct, 1, 2).r, 9 / 255.0, 1e-15);
    storeTexelAt({1, 1, 1, 1}, 3, 0, reversed);
    EXPECT_EQ(pixels[11], 255);
}

TEST(TexelAccessTest, ByteEncodings) {
    std::uint8_t texel[4] = {};
    const TextureView rgb = viewOf(texel, 1, 1, RGB8);
    storeTexel({1.0, 0.0, 0.5, 0}, 0, rgb, false);
    EXPECT_EQ(texel[0], 255);
    EXPECT_EQ(texel[1], 0);
    EXPECT_EQ(texel[2], 127);
    // The signed encoding maps -1..1 onto the byte range: 0 becomes 127.5 and is truncated to 127.
    storeTexel({-1.0, 0.0, 1.0, 0}, 0, rgb, true);
    EXPECT_EQ(texel[0], 0);
    EXPECT_EQ(texel[1], 127);
    EXPECT_EQ(texel[2], 255);
    // Out of range and NaN channels are clamped into the byte, not wrapped.
    storeTexel({1.2, std::numeric_limits<double>::quiet_NaN(), -0.3, 0}, 0, rgb, false);
    EXPECT_EQ(texel[0], 255);
    EXPECT_EQ(texel[1], 0);
    EXPECT_EQ(texel[2], 0);
    storeTexel({1.004, 0, 0, 0}, 0, rgb, true);
    EXPECT_EQ(texel[0], 255);
    const TextureView r8 = viewOf(texel, 1, 1, R8);
    // With the signed encoding, 0.5 would give 0.75 * 255 = 191.25 and store 191.
    storeTexel({0.5, 0, 0, 0}, 0, r8, true);
    EXPECT_EQ(texel[0], 127) << "R8 ignores the signed encoding";

    // Every byte survives a fetch and a plain store.
    for (int b = 0; b < 256; ++b) {
        // Stores truncate, so a product just below b after the division and multiplication by 255
        // would come back as b - 1. The loop shows that this happens for no byte value.
        std::uint8_t v[4] = {std::uint8_t(b), std::uint8_t(255 - b), std::uint8_t(b), std::uint8_t(b)};
        const TextureView rgba = viewOf(v, 1, 1, RGBA8);
        storeTexel(fetchTexel(rgba, 0), 0, rgba, false);
        EXPECT_EQ(v[0], b);
        EXPECT_EQ(v[1], 255 - b);
    }

    // Integer stores keep the low byte instead of clamping: 257 becomes 1 and -1 becomes 255.
    // Float formats take the number unscaled.
    const std::int32_t ints[4] = {257, -1, 7, 9};
    storeTexelInt(ints, 0, viewOf(texel, 1, 1, RGBA8));
    EXPECT_EQ(texel[0], 1);
    EXPECT_EQ(texel[1], 255);
    EXPECT_EQ(texel[3], 9);
    float f[3] = {};
    storeTexelInt(ints, 0, viewOf(f, 1, 1, RGB32F));
    EXPECT_EQ(f[0], 257.0f);
    EXPECT_EQ(f[1], -1.0f);
}

TEST(TexelAccessTest, BilinearSamplingWrapsAndTransforms) {
    std::uint8_t row4[4] = {0, 100, 200, 40};
    // A width of 3 catches a wrap done in unsigned arithmetic: -1 would become 2^64 - 1, a
    // multiple of 3, and select texel 0 instead of texel 2. With a width of 4 the same slip would
    // go unnoticed.
    std::uint8_t row3[3] = {0, 90, 180};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const std::uint8_t* data;
        std::uint64_t width;
        std::int32_t wrap;
        double u;
        double expected; // red in bytes
    };
    // A sample sits at u * width - 0.5 in texel units. At u = 0 that is -0.5, midway between texel
    // -1 and texel 0: repeating gives (40 + 0) / 2 = 20, clamping reads texel 0 twice. The
    // mirrored 0.75 gives 2.5, so (200 + 40) / 2 = 120.
    const Case cases[] = {
        {row4, 4, WrapRepeat, 0.0, 20},    // texels 3 and 0 half and half
        {row4, 4, WrapRepeat, 1.0, 20},    // as u = 0
        {row4, 4, WrapClamp, 0.0, 0},      // texel 0
        {row4, 4, WrapClamp, 1.0, 40},     // texel 3
        {row4, 4, WrapRepeat, 0.375, 100}, // texel 1's centre
        {row4, 4, WrapMirror, 1.25, 120},  // mirrored to 0.75: halfway between texels 2 and 3
        {row4, 4, WrapRepeat, nan, 20},    // NaN reads as 0
        {row3, 3, WrapRepeat, 0.0, 90},    // texel 2 is the left neighbour of texel 0
    };
    for (const Case& c : cases) {
        // The cast only satisfies the view's non-const pointer; the loop samples and never stores.
        TextureView view = viewOf(const_cast<std::uint8_t*>(c.data), c.width, 1, R8);
        view.wrapS = c.wrap;
        view.wrapT = WrapClamp;
        EXPECT_NEAR(sampleBilinear(view, c.u, 0.5).r * 255.0, c.expected, 1e-9) << c.width << " " << c.u;
    }
    EXPECT_DOUBLE_EQ(wrapMirror(2.0), 0.0);
    EXPECT_DOUBLE_EQ(wrapMirror(1.25), 0.75);

    // The UV transform runs before the wrap: u' = 0.5 u + 0.125 lands on texel 1's centre.
    TextureView scaled = viewOf(row4, 4, 1, R8);
    scaled.uvMatrix[0] = 0.5;
    scaled.uvOffset[0] = 0.125;
    EXPECT_NEAR(sampleBilinear(scaled, 0.5, 0.5).r * 255.0, 100, 1e-9);

    // An empty view gives zero alpha too, unlike a fetch outside an image, which gives alpha 1.
    // The data pointer is null, so it must not be read.
    const Color empty = sampleBilinear(viewOf(nullptr, 0, 4, R8), 0.5, 0.5);
    expectColor(empty, 0, 0, 0, 0, "empty view");
}

TEST(TexelAccessTest, BilinearColourTapsEqualSingleChannelTaps) {
    // A 3 x 2 image in RGB8 and RGBA8, in both row orders, sampled across its
    // edges under every wrap mode: each channel equals the sample of an R8
    // image holding that channel, which reads its taps through fetchTexel.
    const std::uint8_t rgba[6][4] = {{10, 20, 30, 40},  {50, 60, 70, 80},    {90, 100, 110, 120},
                                     {130, 140, 150, 160}, {170, 180, 190, 200}, {210, 220, 230, 255}};
    const double uvs[][2] = {{0.0, 0.0}, {1.0, 1.0}, {0.05, 0.95}, {0.5, 0.25}, {-0.2, 1.3}, {2.7, -1.6}, {0.99, 0.01}};
    for (std::int32_t format : {RGB8, RGBA8}) {
        const std::uint32_t n = bytesPerTexel(format);
        std::vector<std::uint8_t> colour;
        // Takes the first n channels of each texel, so the RGB8 image leaves out the fourth
        // column.
        for (const auto& texel : rgba) colour.insert(colour.end(), texel, texel + n);
        for (int directRows : {0, 1}) {
            for (std::int32_t wrap : {WrapRepeat, WrapMirror, WrapClamp}) {
                TextureView view = viewOf(colour.data(), 3, 2, format, directRows);
                view.wrapS = view.wrapT = wrap;
                for (std::uint32_t channel = 0; channel < n; ++channel) {
                    std::vector<std::uint8_t> single;
                    for (const auto& texel : rgba) single.push_back(texel[channel]);
                    TextureView grey = viewOf(single.data(), 3, 2, R8, directRows);
                    grey.wrapS = grey.wrapT = wrap;
                    for (const auto& uv : uvs) {
                        const Color c = sampleBilinear(view, uv[0], uv[1]);
                        const double value[4] = {c.r, c.g, c.b, c.a};
                        // Compared for exact equality, so the colour path has to round exactly as
                        // the single-channel path does; reordering its arithmetic can break this.
                        EXPECT_EQ(value[channel], sampleBilinear(grey, uv[0], uv[1]).r)
                            << "format " << format << " rows " << directRows << " wrap " << wrap << " channel "
                            << channel << " uv " << uv[0] << " " << uv[1];
                    }
                }
            }
        }
    }
}

TEST(TexelAccessTest, ShaderTexturesDecodeTheirFormats) {
    float value = 0.25f;
    const TextureView r32 = viewOf(&value, 1, 1, R32F);
    expectColor(fetchTexel(r32, 0), 0.25, 0, 0, 1, "R32F fetch");
    // Here R32F is spread to grey, whereas the plain fetch above gives red only.
    expectColor(makeShaderTexture(r32, nullptr)->fetchTexel(0, 0), 0.25, 0.25, 0.25, 1, "R32F shader texture");

    std::uint8_t bytes[4] = {51, 102, 153, 204};
    const auto rgb = makeShaderTexture(viewOf(bytes, 1, 1, RGB8), nullptr);
    ASSERT_NE(dynamic_cast<const ShaderTextureRGB8*>(rgb.get()), nullptr);
    const Color c = rgb->fetchTexel(0, 0);
    // Exact comparison again: the decoder multiplies by this constant, and a division by 255 could
    // differ in the last bit.
    EXPECT_EQ(c.r, 51 * 0.00392156862745098);
    EXPECT_EQ(c.a, 255 * 0.00392156862745098);
    EXPECT_NE(dynamic_cast<const ShaderTextureR8*>(makeShaderTexture(viewOf(bytes, 1, 1, 7), nullptr).get()), nullptr);

    // Levels beyond 0 come from the chain.
    const MipChain chain = {{1, 2, 3, 4}, {9, 8, 7, 6}};
    // The buffer holds one RGBA8 texel, not 3 x 5, so level 0 must not be fetched from this
    // texture. The checks below read its properties, compute an index and fetch from the chain.
    TextureView view = viewOf(bytes, 3, 5, RGBA8, 0);
    view.uvMatrix[0] = -2.0;
    view.wrapS = WrapMirror;
    const auto texture = makeShaderTexture(view, &chain);
    EXPECT_EQ(texture->levelCount, 2u);
    EXPECT_EQ(texture->pow2Width, 4u);
    EXPECT_EQ(texture->pow2Height, 4u);
    // The 15 texels of level 0 times the -2 in the UV matrix; the sign is kept.
    EXPECT_DOUBLE_EQ(texture->texelScale, -30.0);
    EXPECT_EQ(texture->wrapS(1.25), 0.75);
    // Texel 0 of a reversed 3 x 5 image lies in stored row 4, at 4 * 3 = 12.
    EXPECT_EQ(texture->levelZeroIndex(0, 3, 5), 12u);
    // Level 2 is the second chain entry, since level 0 is the view itself.
    EXPECT_NEAR(texture->fetchTexel(0, 2).r, 9 / 255.0, 1e-12);
    // A side of zero still rounds to 1.
    EXPECT_EQ(makeShaderTexture(viewOf(nullptr, 0, 6, R8), nullptr)->pow2Width, 1u);
    EXPECT_EQ(makeShaderTexture(viewOf(nullptr, 6, 12, R8), nullptr)->pow2Height, 16u);

    double r = 0.5, g = 1.0, b = 0.0;
    // Converts the three channels in place; 0 and 1 map to themselves.
    gammaToLinear(r, g, b);
    EXPECT_DOUBLE_EQ(r, std::pow(0.5, 2.2));
    EXPECT_EQ(g, 1.0);
    expectColor(clampColor({-1, 0.5, 2, 1}), 0, 0.5, 1, 1, "clamp");
}

} // namespace
} // namespace tsn
