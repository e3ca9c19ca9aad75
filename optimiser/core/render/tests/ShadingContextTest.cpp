/*
 * Checks that a context's shadow directions come as 30 sets of 16 unit vectors near +y, and that
 * building them again gives equal values. It then replays the generator by hand to pin the first
 * vector.
 */
#include "render/ShadingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tsn {
namespace {

TEST(ShadingContextTest, ShadowDirectionSetsAreReproducibleNarrowConesAboutUp) {
    RayCamera camera;
    camera.lineWidthFactor = 0.25;
    const ShadingContext context(nullptr, nullptr, camera);
    EXPECT_EQ(context.camera.lineWidthFactor, 0.25);
    const auto& sets = context.shadowDirectionSets;
    ASSERT_EQ(sets.size(), 30u);
    const double a = 0.008726539238259879;
    for (const auto& set : sets) {
        ASSERT_EQ(set.size(), 16u);
        for (const auto& d : set) {
            EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0, 1e-15);
            // x and z come from a disc of radius a, so y can't drop below this.
            EXPECT_GE(d[1], std::sqrt(1.0 - a * a));
        }
    }
    EXPECT_EQ(makeShadowDirectionSets(), sets) << "the same sets for every render";

    // The first direction from the generator seeded 1: a fallback pair, then
    // pairs until one lies in the disc.
    std::minstd_rand g(1);
    auto uniform = [&] {
        const double g1 = double(g()), g2 = double(g());
        // Two draws of 1 to 2147483646 act as low and high digit, in that order, giving [-a, a).
        return -a + 2 * a * ((g1 - 1) + (g2 - 1) * 2147483646.0) / (2147483646.0 * 2147483646.0);
    };
    uniform();
    uniform();
    double x, y;
    do {
        x = uniform();
        y = uniform();
    } while (x * x + y * y >= a * a);
    EXPECT_DOUBLE_EQ(sets[0][0][0], x);
    EXPECT_DOUBLE_EQ(sets[0][0][2], y);
}

} // namespace
} // namespace tsn
