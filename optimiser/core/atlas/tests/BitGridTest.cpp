#include "atlas/BitGrid.h"
#include "atlas/RowFits.h"

#include <gtest/gtest.h>

#include <random>

namespace tsn {
namespace {

BitGrid gridWith(std::uint32_t w, std::uint32_t h, std::initializer_list<std::pair<int, int>> cells) {
    BitGrid grid;
    grid.resize(w, h);
    for (auto [x, y] : cells) grid.set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return grid;
}

// A side x side atlas whose cells are taken with probability `occupancy`,
// and a mask of 1..maxMaskWidth x 1..12 cells, each set with probability
// `maskDensity` (drawn in this order).
struct RandomFit {
    RasterAtlas atlas;
    BitGrid mask;
};

RandomFit randomFit(std::mt19937& random, std::uint32_t side, double occupancy, std::uint32_t maxMaskWidth,
                    double maskDensity) {
    RandomFit fit{RasterAtlas(side, side), BitGrid()};
    std::bernoulli_distribution occupied(occupancy);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            if (occupied(random)) fit.atlas.grid.set(x, y);
    const std::uint32_t mw = 1 + random() % maxMaskWidth;
    const std::uint32_t mh = 1 + random() % 12;
    fit.mask.resize(mw, mh);
    std::bernoulli_distribution set(maskDensity);
    for (std::uint32_t y = 0; y < mh; ++y)
        for (std::uint32_t x = 0; x < mw; ++x)
            if (set(random)) fit.mask.set(x, y);
    return fit;
}

TEST(BitGrid, RowsAreWholeWordsLeastSignificantBitFirst) {
    BitGrid grid;
    grid.resize(64, 3);
    EXPECT_EQ(grid.wordsPerRow, 1u);
    EXPECT_EQ(grid.words.size(), 3u);
    grid.resize(65, 3);
    EXPECT_EQ(grid.wordsPerRow, 2u);
    EXPECT_EQ(grid.words.size(), 6u);
    grid.set(64, 1);
    grid.set(3, 2);
    EXPECT_EQ(grid.words[3], 1u);
    EXPECT_EQ(grid.words[4], 8u);
    grid.resize(65, 3);
    EXPECT_EQ(grid.countSet(), 0u);
}

TEST(BitGrid, DilateGrowsByOneCellPerPassAndKeepsRowEndsClear) {
    BitGrid grid = gridWith(5, 5, {{2, 2}});
    grid.dilate(0);
    EXPECT_EQ(grid.countSet(), 1u);
    grid.dilate(1);
    EXPECT_EQ(grid.countSet(), 9u);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) EXPECT_TRUE(grid.cell(x, y));
    grid.dilate(1);
    EXPECT_EQ(grid.countSet(), 25u);
    EXPECT_EQ(grid.words[0], 0x1Fu); // no bit past the width

    // Growth across a word boundary, both ways.
    BitGrid wide = gridWith(130, 1, {{63, 0}, {128, 0}});
    wide.dilate(1);
    EXPECT_TRUE(wide.cell(62, 0));
    EXPECT_TRUE(wide.cell(64, 0));
    EXPECT_TRUE(wide.cell(127, 0));
    EXPECT_TRUE(wide.cell(129, 0));
    EXPECT_EQ(wide.countSet(), 6u);
    EXPECT_EQ(wide.words[2], 0x3u); // cells 128 and 129, nothing past the width
}

TEST(BitGrid, BlitOrsAndClipsAtEveryEdge) {
    BitGrid target = gridWith(4, 4, {{0, 0}});
    const BitGrid source = gridWith(2, 2, {{0, 0}, {1, 1}});
    target.blit(-1, -1, source); // only (1, 1) of the source lands, at (0, 0)
    EXPECT_EQ(target.countSet(), 1u);
    target.blit(3, 3, source); // only (0, 0) lands
    EXPECT_TRUE(target.cell(3, 3));
    target.blit(1, 1, source);
    EXPECT_TRUE(target.cell(1, 1));
    EXPECT_TRUE(target.cell(2, 2));
    EXPECT_EQ(target.countSet(), 4u);
}

TEST(RasterAtlas, FitsLeavesTheLastColumnAndRowFreeAndTestsAcrossWords) {
    const BitGrid one = gridWith(1, 1, {{0, 0}});
    RasterAtlas small(2, 2);
    EXPECT_TRUE(small.fits(0, 0, one));
    EXPECT_FALSE(small.fits(1, 0, one));
    EXPECT_FALSE(small.fits(0, 1, one));

    RasterAtlas atlas(200, 10);
    const BitGrid free = gridWith(10, 2, {});
    EXPECT_TRUE(atlas.fits(189, 0, free));
    EXPECT_FALSE(atlas.fits(190, 0, free)); // would touch the last column
    // A mask spanning two words tested at an odd shift.
    const BitGrid mask = gridWith(70, 1, {{0, 0}, {69, 0}});
    atlas.grid.set(30 + 35, 3); // between the mask's two cells
    EXPECT_TRUE(atlas.fits(30, 3, mask));
    atlas.grid.set(30 + 69, 4);
    EXPECT_FALSE(atlas.fits(30, 4, mask));
    atlas.grid.set(31, 5);
    EXPECT_FALSE(atlas.fits(31, 5, mask));
    EXPECT_TRUE(atlas.fits(32, 5, mask));
}

TEST(RasterAtlas, StampGrowsByThePaddingAndGrowthMeasuresTheBox) {
    RasterAtlas atlas(16, 16);
    EXPECT_EQ(atlas.growth(3, 3, 4, 5), 20);
    atlas.stamp(0, 0, gridWith(1, 1, {{0, 0}}));
    EXPECT_EQ(atlas.grid.countSet(), 9u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_TRUE(atlas.grid.cell(x, y));
    EXPECT_EQ(atlas.minX, 0);
    EXPECT_EQ(atlas.minY, 0);
    EXPECT_EQ(atlas.maxX, 2);
    EXPECT_EQ(atlas.maxY, 2);
    EXPECT_EQ(atlas.growth(1, 1, 2, 2), 0);
    EXPECT_EQ(atlas.growth(3, 0, 1, 3), 3);
    EXPECT_EQ(atlas.growth(3, 3, 1, 1), 16 - 9);
}

TEST(RasterAtlas, EnlargeKeepsCellsAndOpensTheNewHalves) {
    RasterAtlas atlas(512, 512);
    atlas.stamp(500, 100, gridWith(2, 2, {{0, 0}, {1, 1}}));
    const BitGrid before = atlas.grid;
    const BitGrid big = gridWith(300, 300, {});
    EXPECT_FALSE(atlas.fits(600, 600, big));
    atlas.enlarge();
    EXPECT_EQ(atlas.grid.width, 1024u);
    EXPECT_EQ(atlas.grid.height, 1024u);
    EXPECT_EQ(atlas.grid.countSet(), before.countSet());
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 0; x < 512; ++x) ASSERT_EQ(atlas.grid.cell(x, y), before.cell(x, y));
    EXPECT_TRUE(atlas.fits(600, 600, big));
    EXPECT_TRUE(atlas.fits(600, 0, big));
    EXPECT_EQ(atlas.maxX, 503);
}

TEST(RasterAtlas, RunFitAgreesWithTheCellTestAndSkipsOnlyPositionsThatFail) {
    // Random atlases (sparse to dense) against masks of one word, several
    // words, holes and lone cells: the run-based test gives the plain
    // answer everywhere, and every column it skips fails the plain test.
    std::mt19937 random(7);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        const std::uint32_t side = trial % 2 == 0 ? 70 : 150;
        const RandomFit fit =
            randomFit(random, side, 0.01 + 0.04 * (trial % 6), trial < 12 ? 20 : 130, trial % 3 == 0 ? 0.2 : 0.8);
        const RasterAtlas& atlas = fit.atlas;
        const BitGrid& mask = fit.mask;
        const MaskRuns runs(mask);
        for (std::uint32_t y = 0; y < side; y += 3) {
            std::size_t hint = 0;
            for (std::uint32_t x = 0; x < side; ++x) {
                std::uint32_t next = 0;
                const bool fits = atlas.fits(x, y, mask, runs, hint, next);
                ASSERT_EQ(fits, atlas.fits(x, y, mask)) << x << ", " << y;
                if (fits) continue;
                ASSERT_GT(next, x);
                for (std::uint32_t skipped = x; skipped < std::min(next, side); ++skipped) {
                    ASSERT_FALSE(atlas.fits(skipped, y, mask)) << skipped << ", " << y;
                }
            }
        }
    }
}

TEST(RowFits, EveryColumnOfARowAgreesWithTheCellTest) {
    // Random atlases (sparse to dense, one to three words a row) against
    // masks of short and long runs, holes and lone cells: the row of fitting
    // columns, read at every row (also where the mask would reach past the
    // bottom), gives the plain answer at every column, and the next fitting
    // column is the first one the plain test accepts (none from the row's
    // end on).
    std::mt19937 random(11);
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        const std::uint32_t side = trial % 3 == 0 ? 64 : (trial % 3 == 1 ? 70 : 150);
        const RandomFit fit =
            randomFit(random, side, 0.005 + 0.03 * (trial % 6), trial < 12 ? 20 : 130, trial % 3 == 0 ? 0.2 : 0.9);
        const RasterAtlas& atlas = fit.atlas;
        const BitGrid& mask = fit.mask;
        const MaskRuns runs(mask);
        // Eroded rows of every run length kept, of two lengths, or of none:
        // the same rows.
        const std::size_t lengthWords = std::size_t{atlas.grid.wordsPerRow} * side;
        const std::size_t kept = trial % 4 == 1 ? 0 : (trial % 4 == 2 ? 2 * lengthWords : RowFits::kKeptWords);
        RowFits fits(atlas, mask, runs, kept);
        for (std::uint32_t y = 0; y < side; ++y) {
            const std::vector<std::uint64_t>& row = fits.row(y);
            std::uint32_t firstFit = side;
            for (std::uint32_t x = side; x-- > 0;) {
                const bool plain = atlas.fits(x, y, mask);
                ASSERT_EQ(((row[x / 64] >> (x % 64)) & 1) != 0, plain) << x << ", " << y;
                if (plain) firstFit = x;
                ASSERT_EQ(fits.nextFit(x), firstFit) << x << ", " << y;
            }
            // Columns at and past the row's end never fit.
            ASSERT_GT(fits.nextFit(side), side);
            ASSERT_GT(fits.nextFit(side + 70), side + 70);
        }
    }
}

} // namespace
} // namespace tsn
