#include "atlas/CellPyramid.h"

#include <gtest/gtest.h>

#include <climits>
#include <numeric>

namespace tsn {
namespace {

long freeCells(const CellPyramid& pyramid) {
    long count = 0;
    for (int value : pyramid.levels[0]) count += value == CellPyramid::kFree ? 1 : 0;
    return count;
}

TEST(CellPyramid, BuildGivesFloorLog2LevelsAndAlwaysLevelZero) {
    struct Case {
        int width, height;
        std::size_t levels;
        int topWidth, topHeight, topValue;
    };
    const Case cases[] = {
        {256, 256, 8, 2, 2, 16384},
        {512, 256, 8, 4, 2, 16384},
        {4, 1, 1, 4, 1, INT_MAX}, // a side of one cell still has the atlas level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CellPyramid pyramid;
        pyramid.build(c.width, c.height);
        ASSERT_EQ(pyramid.levels.size(), c.levels);
        EXPECT_EQ(pyramid.widths.back(), c.topWidth);
        EXPECT_EQ(pyramid.heights.back(), c.topHeight);
        for (int value : pyramid.levels.back()) EXPECT_EQ(value, c.topValue);
        EXPECT_TRUE(pyramid.empty());
    }
}

TEST(CellPyramid, StampCountsCellsOffEveryLevelAndTestWindowSeesThem) {
    CellPyramid pyramid;
    pyramid.build(256, 256);
    const std::vector<int> block(4, 3); // 2 x 2, all occupied by chart 3
    pyramid.stamp(0, 0, block, 2, 2);
    EXPECT_EQ(pyramid.levels[0][0], 3);
    EXPECT_EQ(pyramid.levels[0][257], 3);
    EXPECT_EQ(pyramid.levels[1][0], 0);
    EXPECT_EQ(pyramid.levels[2][0], 12);
    EXPECT_EQ(pyramid.minX, 0);
    EXPECT_EQ(pyramid.maxY, 1);

    const std::vector<int> mask(4, 7);
    const std::vector<std::pair<int, int>> outline{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    bool allFree = true;
    EXPECT_FALSE(pyramid.testWindow(1, 1, 0, mask, outline, 2, 2, 4, allFree));
    EXPECT_TRUE(pyramid.testWindow(2, 0, 0, mask, outline, 2, 2, 4, allFree));
    // The mask may not touch the last column.
    EXPECT_FALSE(pyramid.testWindow(256 - 2, 10, 0, mask, outline, 2, 2, 4, allFree));
    EXPECT_TRUE(pyramid.testWindow(256 - 3, 10, 0, mask, outline, 2, 2, 4, allFree));
    // Level 2 cell 0 has 12 free cells left: not all free, but enough for 4.
    EXPECT_TRUE(pyramid.testWindow(0, 0, 2, mask, outline, 2, 2, 4, allFree));
    EXPECT_FALSE(allFree);
    EXPECT_TRUE(pyramid.testWindow(4, 4, 2, mask, outline, 2, 2, 4, allFree));
    EXPECT_TRUE(allFree);
    // Square growth of the larger side.
    EXPECT_EQ(pyramid.squareGrowth(0, 0, 2, 2), 0);
    EXPECT_EQ(pyramid.squareGrowth(2, 0, 2, 1), 16 - 4);
}

TEST(CellPyramid, EnlargeAddsALevelAndKeepsTheCounts) {
    CellPyramid pyramid;
    pyramid.build(256, 256);
    pyramid.stamp(100, 40, std::vector<int>(30, 1), 6, 5);
    pyramid.enlarge();
    ASSERT_EQ(pyramid.levels.size(), 9u);
    EXPECT_EQ(pyramid.widths[0], 512);
    EXPECT_EQ(pyramid.widths[8], 2);
    const std::vector<int>& top = pyramid.levels[8];
    EXPECT_EQ(std::accumulate(top.begin(), top.end(), 0L), freeCells(pyramid));
    // Every coarse level matches a freshly built 512 x 512 pyramid with the
    // same cells occupied.
    CellPyramid fresh;
    fresh.build(512, 512);
    fresh.stamp(100, 40, std::vector<int>(30, 1), 6, 5);
    EXPECT_EQ(pyramid.levels, fresh.levels);

    // The one-row pyramid grows a level too.
    CellPyramid row;
    row.build(4, 1);
    row.enlarge();
    ASSERT_EQ(row.levels.size(), 2u);
    EXPECT_EQ(row.widths[1], 4);
    EXPECT_EQ(row.heights[1], 1);
    EXPECT_EQ(std::accumulate(row.levels[1].begin(), row.levels[1].end(), 0L), 16L);
}

} // namespace
} // namespace tsn
