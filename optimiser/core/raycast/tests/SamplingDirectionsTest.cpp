/*
 * Checks the direction generators against values worked out independently: Fibonacci sets, R2
 * points, a fixed table of 256 directions with the cursor walk over it, and random draws. Most
 * checks are properties such as unit length, ordering or a minimum dot product with a normal,
 * backed by a few exact values that pin the sequence. The random test also depends on the state of
 * the generator behind the functions, so it needs the first draw of the process.
 */
#include "raycast/SamplingDirections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>

namespace tsn {
namespace {

TEST(SamplingDirectionsTest, FibonacciSetsAreUnitAndOrderedByY) {
    std::vector<Direction> one;
    fibonacciDirections(1, one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_DOUBLE_EQ(one[0][0], 1.0);
    // The y values are (2k + 1) / n - 1, so a single direction gets 0 and a set of 100 runs from
    // -0.99 to 0.99 in steps of 0.02.
    EXPECT_DOUBLE_EQ(one[0][1], 0.0);
    EXPECT_DOUBLE_EQ(one[0][2], 0.0);

    std::vector<Direction> set;
    fibonacciDirections(100, set);
    ASSERT_EQ(set.size(), 100u);
    EXPECT_NEAR(set.front()[1], -0.99, 1e-12);
    EXPECT_NEAR(set.back()[1], 0.99, 1e-12);
    for (std::size_t k = 0; k < set.size(); ++k) {
        EXPECT_NEAR(set[k][0] * set[k][0] + set[k][1] * set[k][1] + set[k][2] * set[k][2], 1.0, 1e-12);
        if (k) {
            EXPECT_GT(set[k][1], set[k - 1][1]);
        }
    }
    // The golden-angle step: direction k sits at azimuth ((k + 1) mod n) g.
    EXPECT_NEAR(std::atan2(set[3][2], set[3][0]), std::remainder(4 * 2.3999632296600573, 2 * M_PI), 1e-9);
}

TEST(SamplingDirectionsTest, R2PointsAndClampedCounts) {
    const auto p0 = r2Point(0);
    EXPECT_FLOAT_EQ(p0.first, 0.7548776f);
    EXPECT_FLOAT_EQ(p0.second, 0.56984025f);
    // Point i is the fractional part of (i + 1) times the first point: 2 * 0.7548776 = 1.5097552
    // leaves 0.5097552.
    const auto p1 = r2Point(1);
    EXPECT_NEAR(p1.first, 0.5097552f, 1e-6);
    EXPECT_NEAR(p1.second, 0.1396805f, 1e-6);
    for (int i = 0; i < 300; ++i) {
        const auto p = r2Point(i);
        EXPECT_GE(p.first, 0.0f);
        EXPECT_LT(p.first, 1.0f);
        EXPECT_GE(p.second, 0.0f);
        EXPECT_LT(p.second, 1.0f);
    }
    struct Case {
        std::uint64_t value, lower, upper, expected;
    };
    // The last case has its limits crossed, lower 10 above upper 3; the lower limit wins.
    for (const Case& c : {Case{300, 100, 249, 249}, Case{5, 100, 249, 100}, Case{150, 100, 249, 150},
                          Case{7, 10, 3, 10}}) {
        EXPECT_EQ(clampCount(c.value, c.lower, c.upper), c.expected) << c.value;
    }
}

TEST(SamplingDirectionsTest, DirectionTableIsAStratifiedSetOfUnitVectors) {
    const double first[5][3] = {{0.32749, 0.937255, 0.119599},
                                {0.314387, -0.482353, 0.817616},
                                {-0.197062, -0.937255, 0.287611},
                                {-0.735898, -0.631373, 0.244588},
                                {0.513126, 0.058824, -0.856295}};
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_EQ(directionTable[i][k], first[i][k]);
    }
    std::set<long> ks;
    for (int i = 0; i < 256; ++i) {
        const double* d = directionTable[i];
        EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0, 1e-5) << i;
        // Inverts y = 2k / 255 - 1: the first entry's 0.937255 gives k = 247. Unit length keeps k
        // within 0 to 255, so 256 distinct values mean that each level occurs exactly once.
        const double k = (d[1] * 255.0 + 255.0) / 2.0;
        EXPECT_NEAR(k, std::round(k), 1e-3) << i;
        EXPECT_EQ(std::round(d[1] * 1e6) / 1e6, d[1]);
        ks.insert(std::lround(k));
    }
    EXPECT_EQ(ks.size(), 256u);
}

TEST(SamplingDirectionsTest, TableWalk) {
    const Direction up = {0, 1, 0};
    Direction out;
    // A cursor past the table wraps to its low eight bits, so 257 starts at entry 1.
    std::uint64_t cursor = 257;
    EXPECT_TRUE(pickTableDirection(up, cursor, out, -1.0));
    EXPECT_EQ(cursor, 1u) << "threshold -1 takes the entry at the cursor";
    EXPECT_EQ(out[1], directionTable[1][1]);

    cursor = 1;
    ASSERT_TRUE(pickTableDirection(up, cursor, out, 0.5));
    EXPECT_GE(out[1], 0.5);
    EXPECT_EQ(out[1], directionTable[cursor][1]);
    // The walk must stop at the first match. Entries 1 to 4 have y below 0.5, so it has to pass
    // them, and the cursor is left on the chosen entry, not after it.
    for (std::uint64_t c = 1; c < cursor; ++c) EXPECT_LT(directionTable[c][1], 0.5);

    // No entry qualifies: the walk ends after one round at the start entry.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three ways to match nothing: a zero normal gives dot product 0, below 0.5; NaN fails any
    // comparison; and 1.5 exceeds the dot product of two unit vectors.
    for (const auto& [normal, threshold] :
         {std::pair<Direction, double>{{0, 0, 0}, 0.5}, {{nan, 0, 0}, 0.0}, {up, 1.5}}) {
        cursor = 300;
        EXPECT_FALSE(pickTableDirection(normal, cursor, out, threshold));
        EXPECT_EQ(cursor, 300u & 0xFF);
        // Even on failure out is filled, here with entry 300 - 256 = 44.
        EXPECT_EQ(out[0], directionTable[300 & 0xFF][0]);
    }
}

TEST(SamplingDirectionsTest, RandomDirectionsFollowTheCoreGenerator) {
    // The first draw of the process: generator state 42, three normal values.
    std::minstd_rand generator(42);
    std::normal_distribution<double> distribution(0.0, 0.1);
    // Braces fix the evaluation order from left to right, so x, y and z take the draws in
    // sequence. One distribution object serves all three because it may keep a value between
    // calls.
    Direction expected = {distribution(generator), distribution(generator), distribution(generator)};
    const double length = std::sqrt(expected[0] * expected[0] + expected[1] * expected[1] + expected[2] * expected[2]);
    Direction first;
    randomDirection(first);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(first[k], expected[k] / length);

    const Direction normal = {0, 0, 1};
    for (int i = 0; i < 50; ++i) {
        Direction d;
        randomHemisphereDirection(normal, d);
        EXPECT_GE(d[2], 0.0);
        randomConeDirection(normal, d, 0.9);
        // The last argument is the cosine of the cone's half angle: 0.9 allows about 25.8 degrees
        // from the normal.
        EXPECT_GE(d[2], 0.9);
        EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0, 1e-12);
    }
}

} // namespace
} // namespace tsn
