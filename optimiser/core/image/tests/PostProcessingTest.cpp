#include "image/PostProcessing.h"

#include "image/TexelAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <omp.h>

namespace tsn {
namespace {

struct Image {
    TextureView view;
    std::vector<std::uint8_t> bytes;
    Image(std::uint64_t w, std::uint64_t h, std::int32_t format, std::uint8_t fill = 0) {
        bytes.assign(w * h * bytesPerTexel(format), fill);
        view.width = w;
        view.height = h;
        view.format = format;
        view.data = bytes.data();
    }
    std::uint8_t* texel(std::uint64_t x, std::uint64_t y) {
        return bytes.data() + (y * view.width + x) * bytesPerTexel(view.format);
    }
    float* floats(std::uint64_t x, std::uint64_t y) { return reinterpret_cast<float*>(texel(x, y)); }
};

TEST(PostProcessingTest, DilationPassesFromPadding) {
    // A 1 x 80 strip covered at its left end with 200 and at the right with
    // 100: ring k from the left holds 200 for k <= passes, the rest the mean.
    struct Case {
        double padding;
        int passes;
    };
    for (const Case c : {Case{0.4, 0}, Case{2.5, 3}, Case{1000, 32}, Case{-3, 0}, Case{NAN, 0}}) {
        Image target(80, 1, R8), coverage(80, 1, R8);
        *target.texel(0, 0) = 200;
        *coverage.texel(0, 0) = 255;
        *target.texel(79, 0) = 100;
        *coverage.texel(79, 0) = 255;
        dilateTexture(target.view, coverage.view, 255, c.padding);
        for (int x = 1; x <= 33; ++x) {
            EXPECT_EQ(int(*target.texel(std::uint64_t(x), 0)), x <= c.passes ? 200 : 150)
                << "padding " << c.padding << " texel " << x;
        }
    }
}

TEST(PostProcessingTest, DilationSpreadsToNeighboursAndTruncatesMeans) {
    Image target(5, 5, RGB8), coverage(5, 5, R8);
    std::memcpy(target.texel(2, 2), "\x0a\x14\x1e", 3);
    *coverage.texel(2, 2) = 255;
    dilateTexture(target.view, coverage.view, 255, 1);
    for (std::uint64_t y = 0; y < 5; ++y) {
        for (std::uint64_t x = 0; x < 5; ++x) {
            EXPECT_EQ(int(target.texel(x, y)[0]), 10) << x << "," << y;
            EXPECT_EQ(int(target.texel(x, y)[2]), 30) << x << "," << y;
        }
    }
    // 10 and 13 give 11 (11.5 truncated); bits select the covered bytes.
    Image row(3, 1, R8), rowCoverage(3, 1, R8);
    *row.texel(0, 0) = 10;
    *row.texel(2, 0) = 13;
    *row.texel(1, 0) = 99;
    *rowCoverage.texel(0, 0) = 2;
    *rowCoverage.texel(1, 0) = 1; // not among the bits
    *rowCoverage.texel(2, 0) = 2;
    dilateTexture(row.view, rowCoverage.view, 2, 1);
    EXPECT_EQ(int(*row.texel(1, 0)), 11);
}

TEST(PostProcessingTest, DilationAlphaNoCoverageAndReversedRows) {
    Image rgba(4, 1, RGBA8), cov(4, 1, R8);
    std::memcpy(rgba.texel(0, 0), "\x10\x20\x30\x40", 4);
    *cov.texel(0, 0) = 255;
    dilateTexture(rgba.view, cov.view, 255, 1);
    EXPECT_EQ(int(rgba.texel(1, 0)[3]), 0x40); // dilated: averaged alpha
    EXPECT_EQ(int(rgba.texel(2, 0)[3]), 255);  // filled: opaque
    EXPECT_EQ(int(rgba.texel(2, 0)[0]), 0x10);

    Image floats(3, 1, RGBA32F), fcov(3, 1, R8);
    const float value[4] = {0.25f, 0.5f, 0.75f, 0.125f};
    std::memcpy(floats.floats(0, 0), value, sizeof value);
    *fcov.texel(0, 0) = 255;
    dilateTexture(floats.view, fcov.view, 255, 0);
    EXPECT_EQ(floats.floats(2, 0)[0], 0.25f);
    EXPECT_EQ(floats.floats(2, 0)[3], 1.0f);

    Image empty(2, 2, RGBA8, 77), none(2, 2, R8);
    dilateTexture(empty.view, none.view, 255, 3);
    for (std::uint64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(int(empty.bytes[i * 4]), 0);
        EXPECT_EQ(int(empty.bytes[i * 4 + 3]), 255);
    }
    Image meanFilled(2, 2, RGBA8, 77);
    fillUncoveredWithMean(meanFilled.view, none.view, 255);
    for (std::uint8_t b : meanFilled.bytes) EXPECT_EQ(int(b), 0);

    // Rows stored bottom-up: the coverage's row 0 is the target's logical
    // row 0, the last stored row.
    Image reversed(1, 3, R8), rcov(1, 3, R8);
    reversed.bytes = {50, 0, 0};
    reversed.view.data = reversed.bytes.data();
    reversed.view.directRows = 0;
    *rcov.texel(0, 2) = 255; // logical row 2 = stored row 0
    dilateTexture(reversed.view, rcov.view, 255, 0);
    EXPECT_EQ(reversed.bytes, (std::vector<std::uint8_t>{50, 50, 50}));
    // A coverage map of another size changes nothing.
    Image other(2, 1, R8, 9), small(1, 1, R8);
    dilateTexture(other.view, small.view, 255, 2);
    EXPECT_EQ(other.bytes, (std::vector<std::uint8_t>{9, 9}));
}

// The dilation as defined, pass by pass over the whole image: every empty
// texel with a neighbour filled before the pass takes the truncated mean of
// those neighbours; what stays empty takes the mean of the covered texels.
std::vector<std::uint8_t> referenceDilation(std::vector<std::uint8_t> pixels, const std::vector<std::uint8_t>& cover,
                                            int width, int height, int passes) {
    std::vector<int> mask(cover.size());
    double mean[3] = {0, 0, 0};
    int covered = 0;
    for (std::size_t i = 0; i < cover.size(); ++i) {
        mask[i] = cover[i] ? 0 : 255;
        if (!cover[i]) continue;
        for (int c = 0; c < 3; ++c) mean[c] += pixels[3 * i + std::size_t(c)];
        ++covered;
    }
    for (double& m : mean) m /= covered ? double(covered) : 1.0;
    for (int p = 0; p < passes; ++p) {
        const std::vector<int> before = mask;
        const std::vector<std::uint8_t> values = pixels;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t i = std::size_t(y * width + x);
                if (before[i] != 255) continue;
                double sum[3] = {0, 0, 0};
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                        const std::size_t j = std::size_t(ny * width + nx);
                        if (before[j] > p) continue;
                        for (int c = 0; c < 3; ++c) sum[c] += values[3 * j + std::size_t(c)];
                        ++n;
                    }
                }
                if (n == 0) continue;
                for (int c = 0; c < 3; ++c)
                    pixels[3 * i + std::size_t(c)] = std::uint8_t(std::clamp(sum[c] * (1.0 / n), 0.0, 255.0));
                mask[i] = p + 1;
            }
        }
    }
    for (std::size_t i = 0; i < cover.size(); ++i) {
        if (mask[i] != 255) continue;
        for (int c = 0; c < 3; ++c) pixels[3 * i + std::size_t(c)] = std::uint8_t(std::clamp(mean[c], 0.0, 255.0));
    }
    return pixels;
}

TEST(PostProcessingTest, DilationMatchesTheWholeImagePassesOnAnyThreadCount) {
    // Scattered covered islands and a fully empty band, so that fronts meet,
    // stop at the band's far side only after many passes, and leave texels
    // for the mean fill when the padding is small.
    const int width = 97, height = 61;
    std::mt19937 random(7);
    Image target(width, height, RGB8), coverage(width, height, R8);
    std::vector<std::uint8_t> cover(std::size_t(width * height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y * width + x);
            for (int c = 0; c < 3; ++c) target.bytes[3 * i + std::size_t(c)] = std::uint8_t(random() % 256);
            cover[i] = x < 60 && random() % 40 == 0 ? 255 : 0;
            *coverage.texel(std::uint64_t(x), std::uint64_t(y)) = cover[i];
        }
    }
    const std::vector<std::uint8_t> original = target.bytes;
    const int threads = omp_get_max_threads();
    for (const int padding : {1, 3, 12, 32}) {
        const std::vector<std::uint8_t> expected = referenceDilation(original, cover, width, height, padding);
        for (const int count : {1, 8}) {
            omp_set_num_threads(count);
            target.bytes = original;
            target.view.data = target.bytes.data();
            dilateTexture(target.view, coverage.view, 255, padding);
            EXPECT_EQ(target.bytes, expected) << "padding " << padding << ", " << count << " threads";
        }
    }
    omp_set_num_threads(threads);
}

TEST(PostProcessingTest, MeanFillWritesUncoveredTexels) {
    Image target(3, 1, RGBA32F), cov(3, 1, R8);
    const float a[4] = {1, 0, 0, 1}, b[4] = {0, 1, 0, 0};
    std::memcpy(target.floats(0, 0), a, sizeof a);
    std::memcpy(target.floats(1, 0), b, sizeof b);
    cov.bytes = {255, 1, 0};
    fillUncoveredWithMean(target.view, cov.view, 255);
    const float* c = target.floats(2, 0);
    EXPECT_EQ(c[0], 0.5f);
    EXPECT_EQ(c[1], 0.5f);
    EXPECT_EQ(c[3], 0.5f);
}

TEST(PostProcessingTest, NormalRepair) {
    Image target(3, 1, RGBA32F), cov(3, 1, R8);
    const float valid[4] = {1, 0.5f, 0.5f, 1};
    std::memcpy(target.floats(0, 0), valid, sizeof valid);
    cov.bytes = {2, 1, 1};
    repairNormalTexels(target.view, cov.view);
    // The first from its left neighbour, the second from the repaired first.
    for (std::uint64_t x : {1u, 2u}) {
        const float* t = target.floats(x, 0);
        EXPECT_FLOAT_EQ(t[0], 1.0f) << x;
        EXPECT_FLOAT_EQ(t[1], 0.5f) << x;
        EXPECT_FLOAT_EQ(t[2], 0.5f) << x;
        EXPECT_EQ(t[3], 0.0f) << x;
    }
    EXPECT_EQ(cov.bytes, (std::vector<std::uint8_t>{2, 255, 255}));

    // Diagonal neighbours only when no direct one is valid; none at all
    // gives the flat normal.
    Image grid(2, 2, RGBA32F), gcov(2, 2, R8);
    const float left[4] = {0, 0.5f, 0.5f, 1};
    std::memcpy(grid.floats(1, 1), left, sizeof left);
    gcov.bytes = {1, 0, 0, 2};
    repairNormalTexels(grid.view, gcov.view);
    EXPECT_FLOAT_EQ(grid.floats(0, 0)[0], 0.0f);
    Image lone(1, 1, RGBA32F), lcov(1, 1, R8);
    lcov.bytes = {1};
    repairNormalTexels(lone.view, lcov.view);
    const float* t = lone.floats(0, 0);
    EXPECT_EQ(t[0], 0.5f);
    EXPECT_EQ(t[1], 0.5f);
    EXPECT_EQ(t[2], 1.0f);
    EXPECT_EQ(t[3], 0.0f);
    EXPECT_EQ(int(lcov.bytes[0]), 255);

    EXPECT_EQ(clampedNeighbourIndex(0, -1, -1, 4, 3), 0u);
    EXPECT_EQ(clampedNeighbourIndex(11, 1, 1, 4, 3), 11u);
    EXPECT_EQ(clampedNeighbourIndex(5, 1, -1, 4, 3), 2u);
}

TEST(PostProcessingTest, GaussianKernels) {
    struct Case {
        double width;
        std::uint64_t size;
    };
    for (const Case c : {Case{1.0, 3}, Case{1.2, 3}, Case{0.3, 1}, Case{2, 5}, Case{0, 1}, Case{-2, 1}, Case{1e9, 1025}}) {
        EXPECT_EQ(gaussianKernelSize(c.width), c.size) << c.width;
        const std::vector<double> k = gaussianKernel1D(c.width);
        ASSERT_EQ(k.size(), c.size) << c.width;
        double sum = 0;
        for (double w : k) sum += w;
        EXPECT_NEAR(sum, 1.0, 1e-12) << c.width;
    }
    // w = 2: sigma 1, weights exp(-d^2 / 2) normalised.
    const std::vector<double> k = gaussianKernel1D(2);
    const double e1 = std::exp(-0.5), e2 = std::exp(-2.0), total = 1 + 2 * e1 + 2 * e2;
    EXPECT_NEAR(k[0], e2 / total, 1e-15);
    EXPECT_NEAR(k[1], e1 / total, 1e-15);
    EXPECT_NEAR(k[2], 1 / total, 1e-15);
    const Kernel2D k2 = gaussianKernel2D(2);
    ASSERT_EQ(k2.weights.size(), 25u);
    EXPECT_NEAR(k2.weights[2 + 2 * 5], 1 / (total * total), 1e-15);
    EXPECT_NEAR(k2.weights[0 + 1 * 5], e2 * e1 / (total * total), 1e-15);
}

TEST(PostProcessingTest, MaskedBlurKeepsCoverageApart) {
    // An isolated covered texel with uncovered neighbours keeps its value;
    // the uncovered neighbours keep theirs.
    Image target(3, 3, RGBA32F), mask(3, 3, R8);
    for (std::uint64_t i = 0; i < 9; ++i) {
        const float v[4] = {0.9f, 0.9f, 0.9f, 1};
        std::memcpy(target.floats(i % 3, i / 3), v, sizeof v);
    }
    const float centre[4] = {0.3f, 0.6f, 0.1f, 1};
    std::memcpy(target.floats(1, 1), centre, sizeof centre);
    *mask.texel(1, 1) = 255;
    maskedGaussianBlur(target.view, mask.view, gaussianKernel1D(2));
    EXPECT_NEAR(target.floats(1, 1)[0], 0.3f, 1e-6);
    EXPECT_NEAR(target.floats(1, 1)[1], 0.6f, 1e-6);
    EXPECT_EQ(target.floats(0, 1)[0], 0.9f);

    // A covered linear ramp is continued by its line: an interior texel of a
    // ramp keeps its value under a symmetric kernel, also at the ends, where
    // the window is continued beyond the image; continuations below 0 are
    // clamped and raise the end texel.
    Image ramp(5, 1, R32F), rmask(5, 1, R8, 255);
    for (std::uint64_t x = 0; x < 5; ++x) *ramp.floats(x, 0) = 0.3f + 0.1f * float(x);
    maskedBlurPass(ramp.view, rmask.view, gaussianKernel1D(2), false);
    for (std::uint64_t x = 0; x < 5; ++x) EXPECT_NEAR(*ramp.floats(x, 0), 0.3f + 0.1f * float(x), 1e-6) << x;
    for (std::uint64_t x = 0; x < 5; ++x) *ramp.floats(x, 0) = 0.1f * float(x);
    maskedBlurPass(ramp.view, rmask.view, gaussianKernel1D(2), false);
    EXPECT_GT(*ramp.floats(0, 0), 0.01f);
    EXPECT_NEAR(*ramp.floats(2, 0), 0.2f, 1e-6);
}

TEST(PostProcessingTest, MaskedConvolutionWrapsModuloTheSize) {
    // A 1 x 3 kernel (0, 0, 1) reads the texel to the right, wrapping at the
    // end; an uncovered tap reads the centre.
    Image target(3, 1, R32F), mask(3, 1, R8, 255);
    target.floats(0, 0)[0] = 1;
    target.floats(1, 0)[0] = 2;
    target.floats(2, 0)[0] = 3;
    Kernel2D shift;
    shift.rows = 1;
    shift.columns = 3;
    shift.weights = {0, 0, 1};
    maskedConvolve(target.view, mask.view, shift);
    EXPECT_EQ(*target.floats(0, 0), 2.0f);
    EXPECT_EQ(*target.floats(1, 0), 3.0f);
    EXPECT_EQ(*target.floats(2, 0), 1.0f);
    *mask.texel(1, 0) = 0;
    maskedConvolve(target.view, mask.view, shift);
    EXPECT_EQ(*target.floats(0, 0), 2.0f); // tap uncovered: the centre
    EXPECT_EQ(*target.floats(1, 0), 3.0f); // uncovered: unchanged
    EXPECT_EQ(*target.floats(2, 0), 2.0f);
}

} // namespace
} // namespace tsn
