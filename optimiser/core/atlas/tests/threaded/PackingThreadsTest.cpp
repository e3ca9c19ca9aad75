// Both packers search in parallel loops (the variants of the charts, the
// rows of a window, the variants of one chart). The layout must not depend
// on the thread count or the threads' timing.
#include "../PackingFixtures.h"
#include "atlas/CellPyramid.h"
#include "atlas/FastPacking.h"
#include "atlas/HierarchicalPacking.h"
#include "base/CoreServices.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <random>
#include <vector>

namespace tsn {
namespace {

// The packed UVs of a fresh synthetic set, chart by chart in packed order.
std::vector<DoubleVector> packed(int threads, const std::function<void(test::ChartSet&)>& pack) {
    setThreadCount(threads);
    test::ChartSet set = test::syntheticCharts(60, 5);
    pack(set);
    setThreadCount(0);
    std::vector<DoubleVector> uvs;
    for (const Chart* chart : set.charts) uvs.push_back(chart->uvs);
    EXPECT_EQ(test::overlappingPairs(set.charts), 0u);
    return uvs;
}

TEST(PackingThreads, LayoutIsTheSameOnOneAndOnSeveralThreads) {
    const std::function<void(test::ChartSet&)> fast = [](test::ChartSet& set) {
        packChartsFast(set.charts, set.areas, 2, 512, nullptr, nullptr, 1.0);
    };
    const std::function<void(test::ChartSet&)> hierarchy = [](test::ChartSet& set) {
        CellPyramid pyramid;
        pyramid.build(64, 64);
        packChartsHierarchical(set.charts, set.areas, true, pyramid, nullptr, nullptr, 1.0, 2.0 / 1024);
    };
    // A small pyramid is searched on the calling thread; one of 512 x 512
    // cells with eight variants on two threads.
    const std::function<void(test::ChartSet&)> largeHierarchy = [](test::ChartSet& set) {
        CellPyramid pyramid;
        pyramid.build(512, 512);
        packChartsHierarchical(set.charts, set.areas, true, pyramid, nullptr, nullptr, 1.0, 2.0 / 1024);
    };
    for (const auto* pack : {&fast, &hierarchy, &largeHierarchy}) {
        const auto single = packed(1, *pack);
        ASSERT_FALSE(single.empty());
        EXPECT_EQ(packed(4, *pack), single);
    }
}

TEST(PackingThreads, WindowSearchOnSeveralThreadsFindsWhatTheExhaustiveScanFinds) {
    // Windows of more rows than one thread takes at a time, on atlases with
    // scattered blocks, searched with a share of positions small enough for
    // several threads: the search names the exhaustive scan's position
    // (least growth, lowest row, leftmost column, strictly below the
    // starting cost) on any thread count.
    std::mt19937 random(11);
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(trial);
        RasterAtlas atlas(320, 320);
        atlas.padding = trial % 2;
        for (int c = 0; c < 40; ++c) {
            BitGrid block;
            const std::uint32_t bw = 1 + random() % 30;
            const std::uint32_t bh = 1 + random() % 30;
            block.resize(bw, bh);
            for (std::uint32_t y = 0; y < bh; ++y)
                for (std::uint32_t x = 0; x < bw; ++x) block.set(x, y);
            const int bx = static_cast<int>(random() % 260);
            const int by = static_cast<int>(random() % 260);
            atlas.stamp(bx, by, block);
        }
        BitGrid mask;
        const std::uint32_t mw = 4 + random() % 24;
        const std::uint32_t mh = 4 + random() % 24;
        mask.resize(mw, mh);
        for (std::uint32_t y = 0; y < mh; ++y)
            for (std::uint32_t x = 0; x < mw; ++x)
                if (random() % 5 != 0 || x == 0) mask.set(x, y);
        const int x1 = 319 - static_cast<int>(mw), y1 = 319 - static_cast<int>(mh);
        const int start = trial == 3 ? 60 : INT_MAX;

        const int pad = atlas.padding;
        const int w = static_cast<int>(mw) + 2 * pad, h = static_cast<int>(mh) + 2 * pad;
        int wantCost = start, wantX = INT_MAX, wantY = INT_MAX;
        for (int y = 0; y <= y1; ++y) {
            for (int x = 0; x <= x1; ++x) {
                if (!atlas.fits(static_cast<std::uint32_t>(x + pad), static_cast<std::uint32_t>(y + pad), mask)) continue;
                const int cost = atlas.growth(x, y, w, h);
                if (cost < wantCost) {
                    wantCost = cost;
                    wantX = x;
                    wantY = y;
                }
            }
        }
        for (int threads : {1, 4}) {
            SCOPED_TRACE(threads);
            setThreadCount(threads);
            PlacementRows rows;
            int cost = start, x = INT_MAX, y = INT_MAX;
            bool perfect = false;
            const bool found = findPlacement(0, x1, 0, y1, atlas, mask, cost, x, y, perfect, rows, 4096);
            setThreadCount(0);
            EXPECT_EQ(found, wantX != INT_MAX);
            EXPECT_EQ(cost, wantCost);
            EXPECT_EQ(x, wantX);
            EXPECT_EQ(y, wantY);
        }
    }
}

} // namespace
} // namespace tsn
