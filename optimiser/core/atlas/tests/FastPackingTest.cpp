#include "atlas/FastPacking.h"

#include "AtlasTestLog.h"
#include "PackingFixtures.h"
#include "atlas/ChartGeometry.h"
#include "atlas/HierarchicalPacking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <random>

namespace tsn {
namespace {

TEST(PackChartsFast, OneSquareFillsTheSquareLessHalfAGap) {
    struct Case {
        int distance;
        int resolution;
        double cells; // atlas side after the reduction
        double gap;
    };
    const Case cases[] = {{2, 1024, 512, 1}, {3, 1024, 1024, 3}, {1, 1024, 1024, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        auto chart = test::rectangleChart(1.0, 1.0, 5.0, 7.0);
        std::vector<Chart*> charts{chart.get()};
        packChartsFast(charts, DoubleVector{1.0}, c.distance, c.resolution, nullptr, nullptr, 1.0);
        ASSERT_EQ(charts.size(), 1u);
        const double t = std::sqrt(1.6666666666666667);
        const double unitsPerCell = t / (c.cells - 2 * c.gap);
        const double half = 0.5 * c.gap * unitsPerCell;
        const double margin = half / (1.0 + 2 * half);
        UVBox box;
        uvBounds(chart->uvs, box);
        EXPECT_NEAR(box.minU, margin, 1e-12);
        EXPECT_NEAR(box.minV, margin, 1e-12);
        EXPECT_NEAR(box.maxU, 1.0 - margin, 1e-12);
        EXPECT_NEAR(box.maxV, 1.0 - margin, 1e-12);
    }
}

TEST(PackChartsFast, ChartsWithoutAreaAreDroppedAndZeroed) {
    auto good = test::rectangleChart(1.0, 0.5);
    auto flat = test::rectangleChart(1.0, 0.0, 3.0, 3.0);
    auto line = test::rectangleChart(2.0, 1e-14);
    auto notNumber = test::rectangleChart(1.0, 1.0);
    notNumber->uvs[3] = std::nan("");
    auto noArea3D = test::rectangleChart(1.0, 1.0);
    std::vector<Chart*> charts{flat.get(), good.get(), line.get(), notNumber.get(), noArea3D.get()};
    test::RecordedProgress progress;
    packChartsFast(charts, DoubleVector{1.0, 0.5, 1.0, 1.0, 0.0}, 2, 1024, &progress, nullptr, 1.0);
    EXPECT_EQ(charts, std::vector<Chart*>{good.get()});
    for (Chart* dropped : {flat.get(), line.get(), notNumber.get(), noArea3D.get()}) {
        EXPECT_EQ(*std::max_element(dropped->uvs.begin(), dropped->uvs.end()), 0.0);
        EXPECT_EQ(*std::min_element(dropped->uvs.begin(), dropped->uvs.end()), 0.0);
    }
    EXPECT_EQ(progress.values.back(), 100.0);

    // Nothing left: the list ends empty and progress stops at 0.
    auto flatAgain = test::rectangleChart(1.0, 0.0);
    std::vector<Chart*> none{flatAgain.get()};
    test::RecordedProgress stopped;
    packChartsFast(none, DoubleVector{1.0}, 2, 1024, &stopped, nullptr, 1.0);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(stopped.values, std::vector<double>{0.0});
}

TEST(PackChartsFast, ScaleSetsTheSizeWhateverTheSurfaceArea) {
    auto big = test::rectangleChart(1.0, 1.0);
    big->scale = 2.0;
    auto small = test::rectangleChart(1.0, 1.0);
    std::vector<Chart*> charts{small.get(), big.get()};
    packChartsFast(charts, DoubleVector{1.0, 50.0}, 2, 1024, nullptr, nullptr, 1.0);
    ASSERT_EQ(charts.size(), 2u);
    EXPECT_EQ(charts[0], big.get()); // larger first
    UVBox a, b;
    uvBounds(big->uvs, a);
    uvBounds(small->uvs, b);
    EXPECT_NEAR((a.maxU - a.minU) / (b.maxU - b.minU), 2.0, 1e-9);
    EXPECT_NEAR((a.maxV - a.minV) / (b.maxV - b.minV), 2.0, 1e-9);
    EXPECT_EQ(test::overlappingPairs(charts), 0u);
}

TEST(PackChartsFast, ThinChartIsShrunkWithOneWarning) {
    auto strip = test::rectangleChart(40.0, 1.0);
    auto square = test::rectangleChart(1.0, 1.0);
    std::vector<Chart*> charts{strip.get(), square.get()};
    test::CapturedCoreLog log(4);
    packChartsFast(charts, DoubleVector{40.0, 1.0}, 2, 1024, nullptr, nullptr, 1.0);
    EXPECT_EQ(log.warnings(), "WARNING: Scaled stretched input chart to match atlas dimensions.\n");
    for (Chart* chart : charts) {
        for (double value : chart->uvs) {
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, 1.0);
        }
    }
    EXPECT_EQ(test::overlappingPairs(charts), 0u);
}

TEST(PackChartsFast, SparseChartsAcrossTheWholeAtlasPackWithoutOverlap) {
    // Crosses of two thin diagonal triangles cover few cells of a mask
    // almost as large as the atlas, so nearly every position is tried and
    // fails deep inside the mask: the search must still end promptly.
    std::vector<std::unique_ptr<Chart>> owned;
    std::vector<Chart*> charts;
    for (int k = 0; k < 3; ++k) {
        auto chart = Chart::create();
        const double s = 1.0 + 0.1 * k;
        chart->uvs = {0, 0, s, s, s, 0.98 * s, 0, s, s, 0, 0.98 * s, 0};
        chart->uvIndices = {0, 1, 2, 3, 4, 5};
        chart->vertexIndices = chart->uvIndices;
        charts.push_back(chart.get());
        owned.push_back(std::move(chart));
    }
    const DoubleVector areas{computeChartUVArea(*charts[0]), computeChartUVArea(*charts[1]),
                             computeChartUVArea(*charts[2])};
    test::CapturedCoreLog log(4);
    packChartsFast(charts, areas, 1, 1024, nullptr, nullptr, 1.0);
    ASSERT_EQ(charts.size(), 3u);
    for (Chart* chart : charts) {
        for (double value : chart->uvs) {
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, 1.0);
        }
    }
    EXPECT_EQ(test::overlappingPairs(charts), 0u);
}

TEST(PackChartsFast, ManyChartsPackWithoutOverlapInTheUnitSquare) {
    test::ChartSet set = test::syntheticCharts(120, 1);
    test::RecordedProgress progress;
    packChartsFast(set.charts, set.areas, 2, 1024, &progress, nullptr, 1.0);
    ASSERT_EQ(set.charts.size(), 120u);
    for (Chart* chart : set.charts) {
        for (double value : chart->uvs) {
            ASSERT_GE(value, 0.0);
            ASSERT_LE(value, 1.0);
        }
    }
    EXPECT_EQ(test::overlappingPairs(set.charts), 0u);
    EXPECT_GT(test::coverage(set.charts), 0.55);

    // 0, rising to 15 while variants are made, one equal step per placed
    // chart, and 100 at the end.
    ASSERT_GE(progress.values.size(), 1u + 120u + 1u);
    EXPECT_EQ(progress.values.front(), 0.0);
    const std::size_t placing = progress.values.size() - 122;
    for (std::size_t k = 1; k <= placing; ++k) {
        EXPECT_LE(progress.values[k], 15.0);
        EXPECT_GE(progress.values[k], progress.values[k - 1]);
    }
    for (std::size_t k = 1; k <= 120; ++k) {
        EXPECT_DOUBLE_EQ(progress.values[placing + k], 15.0 + 85.0 * static_cast<double>(k) / 120.0);
    }
    EXPECT_EQ(progress.values.back(), 100.0);
}

TEST(PackChartsFast, FirstChartIsWrittenBackFromMinusThePaddingAndTiesKeepTheUnturnedVariant) {
    // Two unit squares: the first is stamped at the atlas corner but
    // recorded one padding up and left of it; the second lands right of it
    // in row 0 (the right window is searched before the one below, which
    // grows the box as much), unturned (its quarter turn costs as much).
    // The two end one cell apart in v, a cell being 1 / sv of the layout
    // before the write-back scales [lo - half gap, hi + half gap] to [0, 1].
    auto first = test::rectangleChart(1.0, 1.0);
    auto second = test::rectangleChart(1.0, 1.0, 4.0, 0.0);
    std::vector<Chart*> charts{first.get(), second.get()};
    packChartsFast(charts, DoubleVector{1.0, 1.0}, 2, 1024, nullptr, nullptr, 1.0);
    ASSERT_EQ(charts, (std::vector<Chart*>{first.get(), second.get()})); // equal keys keep their order
    const double sv = 510.0 / std::sqrt(2 * 1.6666666666666667);
    UVBox a, b;
    uvBounds(first->uvs, a);
    uvBounds(second->uvs, b);
    EXPECT_NEAR(b.minV - a.minV, 1.0 / (sv + 2.0), 1e-12);
    EXPECT_NEAR(a.minV, 0.5 / (sv + 2.0), 1e-12);
    EXPECT_GT(b.minU, a.maxU);
    // Neither chart was turned: vertex 0 stays at its box's lower left
    // corner, vertex 2 at the upper right.
    for (const Chart* chart : charts) {
        UVBox box;
        uvBounds(chart->uvs, box);
        EXPECT_NEAR(chart->uvs[0], box.minU, 1e-12);
        EXPECT_NEAR(chart->uvs[1], box.minV, 1e-12);
        EXPECT_NEAR(chart->uvs[4], box.maxU, 1e-12);
        EXPECT_NEAR(chart->uvs[5], box.maxV, 1e-12);
    }
}

TEST(PackChartsFast, ATinyAtlasDoublesRepeatedlyAndKeepsEveryPlacedChart) {
    // An 8 x 8 atlas holds a few padded masks: the 40 charts need it doubled
    // several times, and a doubling that lost placed cells would let later
    // charts land on earlier ones.
    test::ChartSet set = test::syntheticCharts(40, 5);
    packChartsFast(set.charts, set.areas, 1, 8, nullptr, nullptr, 1.0);
    ASSERT_EQ(set.charts.size(), 40u);
    for (Chart* chart : set.charts) {
        for (double value : chart->uvs) {
            ASSERT_GE(value, 0.0);
            ASSERT_LE(value, 1.0);
        }
    }
    EXPECT_EQ(test::overlappingPairs(set.charts), 0u);
}

BitGrid solidMask(std::uint32_t w, std::uint32_t h) {
    BitGrid mask;
    mask.resize(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) mask.set(x, y);
    return mask;
}

TEST(FindPlacement, SmallestGrowthLowestRowThenLeftmostAndEarlierWindowsWinTies) {
    RasterAtlas atlas(16, 16);
    atlas.padding = 0;
    atlas.stamp(0, 0, solidMask(4, 4));
    const BitGrid mask = solidMask(2, 2);
    PlacementRows rows;
    int cost = INT_MAX, x = INT_MAX, y = INT_MAX;
    bool perfect = true;
    EXPECT_FALSE(findPlacement(0, atlas.maxX, 0, atlas.maxY, atlas, mask, cost, x, y, perfect, rows));
    EXPECT_FALSE(perfect);
    // Right of the box: rows 0-2 all grow it by 8 cells; row 0 wins.
    EXPECT_TRUE(findPlacement(4, 14, 0, atlas.maxY, atlas, mask, cost, x, y, perfect, rows));
    EXPECT_EQ(cost, 8);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 0);
    // Below the box the same growth is found; the earlier window keeps it.
    EXPECT_FALSE(findPlacement(0, atlas.maxX, 4, 14, atlas, mask, cost, x, y, perfect, rows));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 0);

    // A hole inside the box costs nothing.
    RasterAtlas holed(16, 16);
    holed.padding = 0;
    holed.stamp(0, 0, solidMask(1, 6));
    holed.stamp(5, 0, solidMask(1, 6));
    cost = x = y = INT_MAX;
    EXPECT_TRUE(findPlacement(0, holed.maxX, 0, holed.maxY, holed, mask, cost, x, y, perfect, rows));
    EXPECT_TRUE(perfect);
    EXPECT_EQ(cost, 0);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 0);
}

TEST(FindPlacement, SameAsTheExhaustiveScanForEveryWindowAndStartingCost) {
    // Partly filled atlases, windows inside and beyond the used box, and a
    // best cost carried in from an earlier window: the search names the
    // position of least growth, lowest row and then leftmost column among
    // those strictly below the cost it was given, as a scan of every
    // position does.
    std::mt19937 random(3);
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        RasterAtlas atlas(96, 96);
        atlas.padding = trial % 3;
        const int charts = 1 + static_cast<int>(random() % 12);
        for (int c = 0; c < charts; ++c) {
            const BitGrid block = solidMask(1 + random() % 12, 1 + random() % 12);
            atlas.stamp(static_cast<int>(random() % 50), static_cast<int>(random() % 50), block);
        }
        BitGrid mask;
        mask.resize(1 + random() % 14, 1 + random() % 14);
        for (std::uint32_t y = 0; y < mask.height; ++y)
            for (std::uint32_t x = 0; x < mask.width; ++x)
                if (random() % 4 != 0 || x == 0) mask.set(x, y);
        const int x0 = static_cast<int>(random() % 40), y0 = static_cast<int>(random() % 40);
        const int x1 = x0 + static_cast<int>(random() % 60), y1 = y0 + static_cast<int>(random() % 60);
        const int start = trial % 4 == 0 ? INT_MAX : static_cast<int>(random() % 200);

        const int pad = atlas.padding;
        const int w = static_cast<int>(mask.width) + 2 * pad, h = static_cast<int>(mask.height) + 2 * pad;
        int wantCost = start, wantX = INT_MAX, wantY = INT_MAX;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (!atlas.fits(static_cast<std::uint32_t>(x + pad), static_cast<std::uint32_t>(y + pad), mask)) continue;
                const int cost = atlas.growth(x, y, w, h);
                if (cost < wantCost) {
                    wantCost = cost;
                    wantX = x;
                    wantY = y;
                }
            }
        }
        PlacementRows rows;
        int cost = start, x = INT_MAX, y = INT_MAX;
        bool perfect = false;
        const bool found = findPlacement(x0, x1, y0, y1, atlas, mask, cost, x, y, perfect, rows);
        EXPECT_EQ(found, wantX != INT_MAX);
        EXPECT_EQ(cost, wantCost);
        EXPECT_EQ(x, wantX);
        EXPECT_EQ(y, wantY);
        EXPECT_EQ(perfect, wantCost == 0);
    }
}

// UV vertices that no corner uses carry values nothing draws; a huge or
// non-finite one must not stretch the box either packer measures, so the
// used corners land where they land without it.
TEST(PackCharts, UVVerticesNoCornerUsesChangeNothing) {
    auto packBoth = [](bool withUnused, DoubleVector& fastUVs, DoubleVector& hierarchicalUVs) {
        for (int packer = 0; packer < 2; ++packer) {
            std::vector<std::unique_ptr<Chart>> owned;
            owned.push_back(test::rectangleChart(1.0, 0.5));
            owned.push_back(test::lShapeChart(1.0, 0.4));
            owned.push_back(test::discChart(0.3, 7));
            if (withUnused) {
                for (double far : {3.6e15, -2.8e13, std::numeric_limits<double>::quiet_NaN()}) {
                    owned[0]->uvs.push_back(far);
                    owned[0]->uvs.push_back(-far);
                }
                owned[2]->uvs.push_back(1e300);
                owned[2]->uvs.push_back(0.0);
            }
            std::vector<Chart*> charts;
            for (auto& chart : owned) charts.push_back(chart.get());
            const DoubleVector areas{0.5, 0.56, 0.27};
            if (packer == 0) {
                packChartsFast(charts, areas, 2, 256, nullptr, nullptr, 1.0);
            } else {
                CellPyramid pyramid;
                pyramid.build(64, 64);
                packChartsHierarchical(charts, areas, false, pyramid, nullptr, nullptr, 1.0, 2.0 / 1024);
            }
            ASSERT_EQ(charts.size(), 3u);
            DoubleVector& used = packer == 0 ? fastUVs : hierarchicalUVs;
            for (auto& chart : owned) {
                for (std::uint32_t i : chart->uvIndices) {
                    used.push_back(chart->uvs[2 * i]);
                    used.push_back(chart->uvs[2 * i + 1]);
                }
            }
        }
    };
    DoubleVector plainFast, plainHierarchical, fast, hierarchical;
    packBoth(false, plainFast, plainHierarchical);
    packBoth(true, fast, hierarchical);
    EXPECT_EQ(fast, plainFast);
    EXPECT_EQ(hierarchical, plainHierarchical);
    for (double v : fast) EXPECT_TRUE(v >= 0.0 && v <= 1.0) << v;
    for (double v : hierarchical) EXPECT_TRUE(v >= 2.0 / 1024 - 1e-12 && v <= 1.0 - 2.0 / 1024 + 1e-12) << v;
}

} // namespace
} // namespace tsn
