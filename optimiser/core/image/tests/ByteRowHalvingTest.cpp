#include "image/ByteRowHalving.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tsn {
namespace {

// The bilinear sampler's arithmetic for a block, weights 0.5, plain encoding.
std::uint8_t blockByte(std::uint8_t b00, std::uint8_t b10, std::uint8_t b01, std::uint8_t b11) {
    const double a00 = b00 / 255.0, a10 = b10 / 255.0, a01 = b01 / 255.0, a11 = b11 / 255.0;
    const double v = (a00 * 0.5 + a10 * 0.5) * 0.5 + (a01 * 0.5 + a11 * 0.5) * 0.5;
    return std::uint8_t(v * 255.0);
}

std::vector<RowHalving> supportedWays() {
    std::vector<RowHalving> ways;
    for (RowHalving way : {RowHalving::Portable, RowHalving::Sse2, RowHalving::Avx2}) {
        if (rowHalvingSupported(way)) ways.push_back(way);
    }
    return ways;
}

TEST(ByteRowHalvingTest, EveryWayGivesTheBlendOfEveryBytePair) {
    // The upper row holds every pair of bytes (b00, b10), one per channel;
    // each lower row repeats one pair (b01, b11). Blocks whose four bytes
    // sum to a multiple of 4 are a quarter of them: there the rounding of
    // the blend decides between the exact mean and one less. Under the
    // sanitizers fewer lower pairs; KW_HALVING_BLOCKS=all sweeps all 2^32
    // blocks.
    ASSERT_TRUE(rowHalvingSupported(RowHalving::Portable));
    ASSERT_TRUE(rowHalvingSupported(fastestRowHalving()));
    constexpr std::int64_t kTexels = 65536 / 4;
    std::vector<std::uint8_t> upper(8 * kTexels), lower(8 * kTexels), out(4 * kTexels), expected(4 * kTexels);
    for (std::uint32_t p = 0; p < 65536; ++p) {
        upper[8 * (p >> 2) + (p & 3)] = std::uint8_t(p >> 8);
        upper[8 * (p >> 2) + 4 + (p & 3)] = std::uint8_t(p);
    }
    const char* sweep = std::getenv("KW_HALVING_BLOCKS");
    const bool all = sweep && std::strcmp(sweep, "all") == 0;
#if defined(KW_TEST_SANITIZED)
    const std::uint32_t lowerPairs = all ? 65536 : 64;
#else
    const std::uint32_t lowerPairs = all ? 65536 : 256;
#endif
    const std::vector<RowHalving> ways = supportedWays();
    std::uint64_t wrong = 0;
    for (std::uint32_t j = 0; j < lowerPairs; ++j) {
        // Without the full sweep the lower pairs run through every first
        // byte (spread over the range) with scattered second bytes.
        const std::uint32_t pair = all ? j : (((j * 256 / lowerPairs) << 8) | ((j * 97 + 13) & 255));
        const auto b01 = std::uint8_t(pair >> 8), b11 = std::uint8_t(pair);
        for (std::int64_t t = 0; t < kTexels; ++t) {
            std::memset(&lower[8 * t], b01, 4);
            std::memset(&lower[8 * t + 4], b11, 4);
        }
        for (std::uint32_t p = 0; p < 65536; ++p) expected[p] = blockByte(std::uint8_t(p >> 8), std::uint8_t(p), b01, b11);
        for (RowHalving way : ways) {
            halveRGBA8Row(way, upper.data(), lower.data(), out.data(), kTexels);
            for (std::uint32_t p = 0; p < 65536; ++p) {
                if (out[p] == expected[p]) continue;
                if (++wrong <= 8) {
                    ADD_FAILURE() << "way " << int(way) << " block " << (p >> 8) << " " << (p & 255) << " / " << int(b01)
                                  << " " << int(b11) << ": " << int(out[p]) << " instead of " << int(expected[p]);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

TEST(ByteRowHalvingTest, ShortRowsAndTailsWriteOnlyTheirTexels) {
    // Widths below and between the vector steps: every texel the blend, and
    // nothing written past the row.
    std::uint32_t state = 5;
    for (std::int64_t width : {1, 2, 3, 4, 5, 7, 8, 9, 12, 33, 300}) {
        std::vector<std::uint8_t> upper(8 * width), lower(8 * width);
        for (auto* row : {&upper, &lower}) {
            for (auto& b : *row) {
                state = state * 1664525u + 1013904223u;
                b = std::uint8_t(state >> 24);
            }
        }
        for (RowHalving way : supportedWays()) {
            std::vector<std::uint8_t> out(4 * width + 16, 0xA5);
            halveRGBA8Row(way, upper.data(), lower.data(), out.data(), width);
            for (std::int64_t i = 0; i < 4 * width; ++i) {
                const std::int64_t s = 8 * (i / 4) + i % 4;
                ASSERT_EQ(out[i], blockByte(upper[s], upper[s + 4], lower[s], lower[s + 4]))
                    << "way " << int(way) << " width " << width << " channel " << i;
            }
            for (std::int64_t i = 4 * width; i < 4 * width + 16; ++i) {
                ASSERT_EQ(out[i], 0xA5) << "way " << int(way) << " width " << width << " past the row at " << i;
            }
        }
    }
}

} // namespace
} // namespace tsn
