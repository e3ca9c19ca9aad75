// The atlas fill measure that compares UV layouts of different tools: the
// share of texel centres of the unit square that some UV triangle covers.
#include <gtest/gtest.h>

#include "testsupport/PackingEfficiency.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Layout {
    std::string name;
    std::vector<double> uvs;
    std::vector<std::uint32_t> indices;
    double expected;
};

TEST(PackingEfficiency, CountsCoveredTexelsOnceAndOnlyInsideTheAtlas) {
    // Corners of the unit square: 0 (0, 0), 1 (1, 0), 2 (1, 1), 3 (0, 1).
    const std::vector<double> square = {0, 0, 1, 0, 1, 1, 0, 1};
    const std::vector<Layout> layouts = {
        {"empty", {}, {}, 0.0},
        {"the whole square in two triangles", square, {0, 1, 2, 0, 2, 3}, 1.0},
        // Half the square; the 64 texel centres on its diagonal count as inside.
        {"one half of the square", square, {0, 1, 2}, 65.0 / 128.0},
        // The same triangle three times, once with the opposite winding.
        {"overlapping copies count once", square, {0, 1, 2, 0, 1, 2, 2, 1, 0}, 65.0 / 128.0},
        // The left half of the square, and a square beside it outside the atlas.
        {"outside the unit square counts nothing",
         {0, 0, 0.5, 0, 0.5, 1, 0, 1, 1, 0, 2, 0, 2, 1, 1, 1},
         {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7},
         0.5},
        {"degenerate triangles cover nothing", {0, 0, 1, 1, 0.5, 0.5}, {0, 1, 2, 0, 0, 0}, 0.0},
    };
    for (const Layout& layout : layouts) {
        EXPECT_NEAR(tsntest::uvPackingEfficiency(layout.uvs, layout.indices, 64), layout.expected, 1e-12)
            << layout.name;
    }
}

TEST(PackingEfficiency, RefusesIndicesPastTheUVsAndAnAtlasWithoutTexels) {
    EXPECT_THROW(tsntest::uvPackingEfficiency({0, 0, 1, 0, 1, 1}, {0, 1, 3}, 64), std::out_of_range);
    EXPECT_THROW(tsntest::uvPackingEfficiency({0, 0, 1, 0, 1, 1}, {0, 1, 2}, 0), std::invalid_argument);
}

} // namespace
