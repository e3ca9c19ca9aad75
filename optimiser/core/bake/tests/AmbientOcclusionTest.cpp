#include "bake/AmbientOcclusion.h"

#include "BakeTestScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tsn {
namespace {

using Vec = std::array<double, 3>;

// A square floor of the given half size at z = 0 facing up, optionally with
// four facing-in walls of height h at distance a from the origin.
std::shared_ptr<RayCasterEmbree> floorCaster(double half, double a, double h) {
    test::BakeScene scene;
    scene.addShown({-half, -half, 0, half, -half, 0, half, half, 0, -half, half, 0}, {0, 1, 2, 0, 2, 3});
    if (a > 0) {
        // Walls x = +-a and y = +-a, from z = 0 to h, spanning the floor.
        for (int axis = 0; axis < 2; ++axis) {
            for (double side : {-a, a}) {
                std::vector<double> p;
                for (double t : {-half, half}) {
                    for (double z : {0.0, h}) {
                        if (axis == 0) {
                            p.insert(p.end(), {side, t, z});
                        } else {
                            p.insert(p.end(), {t, side, z});
                        }
                    }
                }
                scene.addShown(p, {0, 1, 2, 1, 3, 2});
            }
        }
    }
    return scene.caster();
}

TEST(AmbientOcclusionTest, OpenPlanePocketAndSinglePointValues) {
    const double r = 0.2;
    const auto open = floorCaster(10, 0, 0);
    const auto pocket = floorCaster(10, 0.0005, 5); // walls far closer than r
    ASSERT_TRUE(open && pocket);
    const Vec up{0, 0, 1};
    struct Case {
        const char* what;
        const RayCasterEmbree* caster;
        std::uint32_t triangle;
        std::uint32_t n;
        double expected; // negative: 0 or 1
    };
    const Case cases[] = {
        {"open plane", open.get(), 0, 64, 0.0},
        {"open plane, point off the surface", open.get(), 0xFFFFFFFFu, 64, 0.0},
        {"pocket", pocket.get(), 0, 64, 1.0},
        {"pocket, one ray", pocket.get(), 0, 1, 1.0},
        {"open plane, one ray", open.get(), 0, 1, 0.0},
        {"n of 0 counts as 1", pocket.get(), 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(occlusionFraction(*c.caster, c.triangle, {0.0001, 0.0002, 0}, up, c.n, r), c.expected) << c.what;
    }
}

TEST(AmbientOcclusionTest, PartialOcclusionIsSquaredAndRepeatable) {
    // One wall beside the point: some rays blocked, some not.
    test::BakeScene scene;
    scene.addShown({-10, -10, 0, 10, -10, 0, 10, 10, 0, -10, 10, 0}, {0, 1, 2, 0, 2, 3});
    scene.addShown({0.02, -10, 0, 0.02, -10, 5, 0.02, 10, 0, 0.02, 10, 5}, {0, 1, 2, 1, 3, 2});
    const auto caster = scene.caster();
    ASSERT_TRUE(caster);
    const Vec point{0, 0, 0};
    const double f = occlusionFraction(*caster, 0, point, {0, 0, 1}, 128, 0.5);
    EXPECT_GT(f, 0.0);
    EXPECT_LT(f, 1.0);
    // The value is a square of k / 128.
    const double k = std::sqrt(f) * 128;
    EXPECT_NEAR(k, std::round(k), 1e-9);
    // The walk starts at the hash of the point's bits: the same point gives
    // the same value, every time.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(occlusionFraction(*caster, 0, point, {0, 0, 1}, 128, 0.5), f);
}

TEST(AmbientOcclusionTest, NormalWithoutTableDirectionCountsAsOpen) {
    const auto pocket = floorCaster(10, 0.0005, 5);
    ASSERT_TRUE(pocket);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(occlusionFraction(*pocket, 0, {0, 0, 0}, {0, 0, 0}, 16, 0.2), 0.0);
    EXPECT_EQ(occlusionFraction(*pocket, 0, {0, 0, 0}, {nan, 0, 1}, 16, 0.2), 0.0);
}

} // namespace
} // namespace tsn
