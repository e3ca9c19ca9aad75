#include "atlas/HierarchicalPacking.h"
#include "atlas/FastPacking.h"

#include "AtlasTestLog.h"
#include "PackingFixtures.h"
#include "atlas/ChartGeometry.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <random>
#include <sstream>

namespace tsn {
namespace {

double signedArea(const Chart& chart, std::size_t t) {
    const std::uint32_t* q = &chart.uvIndices[3 * t];
    return (chart.uvs[2 * q[1]] - chart.uvs[2 * q[0]]) * (chart.uvs[2 * q[2] + 1] - chart.uvs[2 * q[0] + 1]) -
           (chart.uvs[2 * q[1] + 1] - chart.uvs[2 * q[0] + 1]) * (chart.uvs[2 * q[2]] - chart.uvs[2 * q[0]]);
}

TEST(PackChartsHierarchical, ChartsLandInsideTheMarginWithoutOverlapOrMirroring) {
    struct Case {
        const char* name;
        bool mirror;
        double padding;
        int charts;
        int side;
    };
    // A margin of a quarter is a gap of half the pyramid's side round every
    // chart: a small pyramid and few charts keep it quick.
    const Case cases[] = {{"turns", false, 2.0 / 1024, 24, 256}, {"turns and mirrors", true, 2.0 / 1024, 12, 256},
                          {"wide margin", false, 0.25, 4, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ChartSet set = test::syntheticCharts(c.charts, 1);
        CellPyramid pyramid;
        pyramid.build(c.side, c.side);
        test::RecordedProgress progress;
        packChartsHierarchical(set.charts, set.areas, c.mirror, pyramid, &progress, nullptr, 1.0, c.padding);
        ASSERT_EQ(set.charts.size(), static_cast<std::size_t>(c.charts));
        UVBox all;
        for (Chart* chart : set.charts) {
            for (std::size_t k = 0; k + 1 < chart->uvs.size(); k += 2) {
                ASSERT_GE(chart->uvs[k], c.padding - 1e-12);
                ASSERT_LE(chart->uvs[k], 1 - c.padding + 1e-12);
                ASSERT_GE(chart->uvs[k + 1], c.padding - 1e-12);
                ASSERT_LE(chart->uvs[k + 1], 1 - c.padding + 1e-12);
                all.extend(chart->uvs[k], chart->uvs[k + 1]);
            }
            // The fixtures run counter-clockwise: turned charts keep that,
            // a chart placed as a mirrored variant is reversed as a whole.
            const bool reversed = signedArea(*chart, 0) < 0.0;
            if (!c.mirror) EXPECT_FALSE(reversed);
            for (std::size_t t = 0; t < chart->uvIndices.size() / 3; ++t) {
                EXPECT_EQ(signedArea(*chart, t) < 0.0, reversed);
            }
        }
        EXPECT_NEAR(all.minU, c.padding, 1e-12);
        EXPECT_NEAR(all.maxU, 1 - c.padding, 1e-12);
        EXPECT_NEAR(all.minV, c.padding, 1e-12);
        EXPECT_NEAR(all.maxV, 1 - c.padding, 1e-12);
        EXPECT_EQ(test::overlappingPairs(set.charts), 0u);
        if (c.padding < 0.01) EXPECT_GT(test::coverage(set.charts), 0.4);
        EXPECT_EQ(progress.values.front(), 0.0);
        EXPECT_EQ(progress.values.back(), 100.0);
    }
}

TEST(PackChartsHierarchical, MirroredVariantsAreWrittenBackReversedAsAWhole) {
    // Right triangles with unequal legs, each split in two at its
    // hypotenuse's midpoint: their mirror images are no turn of them, and
    // with mirroring some of them are placed mirrored. Such a chart comes
    // out reversed in every triangle; without mirroring none does.
    std::mt19937 random(9);
    std::uniform_real_distribution<double> leg(0.2, 1.0);
    for (const bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        std::vector<std::unique_ptr<Chart>> owned;
        std::vector<Chart*> charts;
        DoubleVector areas;
        random.seed(9);
        for (int k = 0; k < 40; ++k) {
            const double a = leg(random), b = 0.3 * leg(random);
            auto chart = Chart::create();
            chart->uvs = {0, 0, a, 0, 0, b, 0.5 * a, 0.5 * b};
            chart->uvIndices = {0, 1, 3, 0, 3, 2};
            chart->vertexIndices = chart->uvIndices;
            areas.push_back(0.5 * a * b);
            charts.push_back(chart.get());
            owned.push_back(std::move(chart));
        }
        CellPyramid pyramid;
        pyramid.build(256, 256);
        packChartsHierarchical(charts, areas, mirror, pyramid, nullptr, nullptr, 1.0, 2.0 / 1024);
        ASSERT_EQ(charts.size(), 40u);
        int reversed = 0;
        for (const Chart* chart : charts) {
            const bool first = signedArea(*chart, 0) < 0.0;
            EXPECT_EQ(signedArea(*chart, 1) < 0.0, first);
            reversed += first ? 1 : 0;
        }
        if (mirror) {
            EXPECT_GT(reversed, 0);
        } else {
            EXPECT_EQ(reversed, 0);
        }
        EXPECT_EQ(test::overlappingPairs(charts), 0u);
    }
}

TEST(PackChartsHierarchical, ASmallPyramidGrowsWithOneLinePerDoubling) {
    test::ChartSet set = test::syntheticCharts(20, 2);
    CellPyramid pyramid;
    pyramid.build(8, 8);
    test::CapturedCoreLog log(4);
    std::ostringstream info;
    std::ostream& previous = infoStream();
    setInfoStream(info);
    packChartsHierarchical(set.charts, set.areas, false, pyramid, nullptr, nullptr, 1.0, 1.0 / 64);
    setInfoStream(previous);
    EXPECT_GT(pyramid.widths[0], 8);
    int doublings = 0;
    for (int w = pyramid.widths[0]; w > 8; w /= 2) ++doublings;
    std::string expected;
    for (int k = 0; k < doublings; ++k) expected += "Enlarging atlas.\n";
    EXPECT_EQ(info.str(), expected);
    EXPECT_EQ(test::overlappingPairs(set.charts), 0u);
}

TEST(PackChartsHierarchical, OnlyChartsWithoutAreaAreDropped) {
    auto good = test::rectangleChart(1.0, 2.0);
    auto flat = test::rectangleChart(1.0, 0.0, 2.0, 2.0);
    auto noSurface = test::rectangleChart(1.0, 1.0);
    std::vector<Chart*> charts{flat.get(), good.get(), noSurface.get()};
    CellPyramid pyramid;
    pyramid.build(256, 256);
    packChartsHierarchical(charts, DoubleVector{1.0, 2.0, 0.0}, false, pyramid, nullptr, nullptr, 1.0, 2.0 / 1024);
    EXPECT_EQ(charts, std::vector<Chart*>{good.get()});
    for (Chart* dropped : {flat.get(), noSurface.get()}) {
        for (double value : dropped->uvs) EXPECT_EQ(value, 0.0);
    }
    // Alone, the chart spans exactly [r, 1 - r] on both axes.
    UVBox box;
    uvBounds(good->uvs, box);
    EXPECT_NEAR(box.minU, 2.0 / 1024, 1e-12);
    EXPECT_NEAR(box.maxV, 1 - 2.0 / 1024, 1e-12);
}

TEST(PackChartsHierarchical, TheFirstChartIsCentredInThePyramid) {
    // Alone, a chart's cells sit in the middle of the pyramid (its mask's
    // corner at half the side less half the mask, rounded down), also after
    // the pyramid was enlarged for the long chart (masks of odd sides too).
    for (const double aspect : {1.0, 0.6, 3.0}) {
        SCOPED_TRACE(aspect);
        auto chart = test::rectangleChart(aspect, 1.0);
        std::vector<Chart*> charts{chart.get()};
        CellPyramid pyramid;
        pyramid.build(256, 256);
        packChartsHierarchical(charts, DoubleVector{aspect}, false, pyramid, nullptr, nullptr, 1.0, 2.0 / 1024);
        ASSERT_EQ(charts.size(), 1u);
        // The used box is the placed mask's: a 10 x 6 mask on 256 x 256
        // lands at (123, 125).
        const int w = pyramid.maxX - pyramid.minX + 1, h = pyramid.maxY - pyramid.minY + 1;
        EXPECT_EQ(pyramid.minX, pyramid.widths[0] / 2 - w / 2);
        EXPECT_EQ(pyramid.minY, pyramid.heights[0] / 2 - h / 2);
        EXPECT_GT(pyramid.maxX - pyramid.minX, 100);
    }
}

TEST(PackChartsHierarchical, AChartLongerThanTwiceTheSideIsShrunkWithOneWarning) {
    // t = sqrt(41 x 100 / 33), about 11.1: the 40 x 1 strip is shrunk to
    // 2t / 1.01 of the square's side, the square keeps its size.
    auto strip = test::rectangleChart(40.0, 1.0);
    auto square = test::rectangleChart(1.0, 1.0);
    std::vector<Chart*> charts{strip.get(), square.get()};
    CellPyramid pyramid;
    pyramid.build(256, 256);
    test::CapturedCoreLog log(4);
    packChartsHierarchical(charts, DoubleVector{40.0, 1.0}, false, pyramid, nullptr, nullptr, 1.0, 2.0 / 1024);
    EXPECT_EQ(log.warnings(), "WARNING: Scaled stretched input chart to match atlas dimensions.\n");
    ASSERT_EQ(charts.size(), 2u);
    UVBox s, q;
    uvBounds(strip->uvs, s);
    uvBounds(square->uvs, q);
    const bool alongU = s.maxU - s.minU > s.maxV - s.minV;
    const double length = alongU ? s.maxU - s.minU : s.maxV - s.minV;
    const double side = alongU ? q.maxU - q.minU : q.maxV - q.minV;
    const double t = std::sqrt(41.0 * 3.0303030303030303);
    EXPECT_NEAR(length / side, 2.0 * t / 1.01, 1e-9);
    EXPECT_EQ(test::overlappingPairs(charts), 0u);
    for (Chart* chart : charts) {
        for (double value : chart->uvs) {
            EXPECT_GE(value, 2.0 / 1024 - 1e-12);
            EXPECT_LE(value, 1.0 - 2.0 / 1024 + 1e-12);
        }
    }
}

TEST(PackChartsHierarchical, AWideMarginPacksInSeconds) {
    // A margin of 0.3 grows every mask by 0.6 of the pyramid's side and
    // enlarges the pyramid twice; growing masks ring by ring and summing
    // search windows cell by cell took minutes here under the sanitizers.
    // The bound leaves room for a loaded machine (seconds are expected).
    test::ChartSet set = test::syntheticCharts(12, 3);
    CellPyramid pyramid;
    pyramid.build(256, 256);
    const auto start = std::chrono::steady_clock::now();
    packChartsHierarchical(set.charts, set.areas, true, pyramid, nullptr, nullptr, 1.0, 0.3);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 60.0);
    ASSERT_EQ(set.charts.size(), 12u);
    for (Chart* chart : set.charts) {
        for (double value : chart->uvs) {
            EXPECT_GE(value, 0.3 - 1e-12);
            EXPECT_LE(value, 0.7 + 1e-12);
        }
    }
    EXPECT_EQ(test::overlappingPairs(set.charts), 0u);
}

TEST(SearchPyramid, NearerOfTwoFreePositionsWins) {
    CellPyramid pyramid;
    pyramid.build(16, 16);
    // A used box of 6 x 6 with two free 2 x 2 holes at (1, 1) and (3, 3).
    std::vector<int> frame(36, 9);
    for (int y : {1, 2})
        for (int x : {1, 2}) frame[static_cast<std::size_t>(x + 6 * y)] = CellPyramid::kFree;
    for (int y : {3, 4})
        for (int x : {3, 4}) frame[static_cast<std::size_t>(x + 6 * y)] = CellPyramid::kFree;
    pyramid.stamp(0, 0, frame, 6, 6);
    const std::vector<int> mask(4, 1);
    const std::vector<std::pair<int, int>> outline{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    PyramidBest best;
    best.distance = 1e300;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) searchPyramid(pyramid, x, y, 0, mask, outline, 2, 2, 4, best);
    EXPECT_EQ(best.cost, 0);
    EXPECT_EQ(best.x, 1);
    EXPECT_EQ(best.y, 1);
}

// Every candidate the search can reach, in the search's own order, with no
// cell passed over.
void allCandidates(const CellPyramid& pyramid, int x, int y, int level, const std::vector<int>& mask,
                   const std::vector<std::pair<int, int>>& outline, int w, int h, int covered,
                   std::vector<std::pair<int, int>>& out) {
    bool allFree = false;
    if (!pyramid.testWindow(x, y, level, mask, outline, w, h, covered, allFree)) return;
    if (level >= 1 && !allFree) {
        for (auto [cx, cy] : {std::pair{2 * x, 2 * y}, {2 * x, 2 * y + 1}, {2 * x + 1, 2 * y}, {2 * x + 1, 2 * y + 1}}) {
            allCandidates(pyramid, cx, cy, level - 1, mask, outline, w, h, covered, out);
        }
        return;
    }
    const int s = pyramid.widths[0] / pyramid.widths[static_cast<std::size_t>(level)];
    out.emplace_back(x * s, y * s);
}

// Searches from every top-level cell, plainly and with the block filter, and
// expects both to end on the first candidate, in the search's order, of least
// growth and then least distance; returns the blocks the filter rules out.
long expectFirstOfTheBest(const CellPyramid& pyramid, const std::vector<int>& mask, int w, int h) {
    std::vector<std::pair<int, int>> outline;
    int covered = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            if (mask[static_cast<std::size_t>(i + j * w)] != CellPyramid::kFree) {
                outline.emplace_back(i, j);
                ++covered;
            }
    BitGrid occupied, bits;
    occupiedBits(pyramid, occupied);
    maskBits(mask, w, h, bits);
    const MaskRuns runs(bits);
    const PyramidBlockFilter filter{&occupied, &runs, w, h};
    EXPECT_TRUE(PyramidBlockFilter::applies(pyramid));
    long ruledOut = 0;
    const int blockColumns = pyramid.widths[0] / PyramidBlockFilter::kSide;
    for (int by = 0; by < blockColumns; ++by)
        for (int bx = 0; bx < blockColumns; ++bx)
            if (!filter.mayHoldCandidate(bx * PyramidBlockFilter::kSide, by * PyramidBlockFilter::kSide)) ++ruledOut;
    const int top = pyramid.top();
    std::vector<std::pair<int, int>> candidates;
    PyramidBest best, filtered;
    best.distance = DBL_MAX;
    filtered.distance = DBL_MAX;
    for (int column = 0; column < pyramid.widths[static_cast<std::size_t>(top)]; ++column) {
        for (int row = 0; row < pyramid.heights[static_cast<std::size_t>(top)]; ++row) {
            allCandidates(pyramid, column, row, top, mask, outline, w, h, covered, candidates);
            searchPyramid(pyramid, column, row, top, mask, outline, w, h, covered, best);
            searchPyramid(pyramid, column, row, top, mask, outline, w, h, covered, filtered, &filter);
        }
    }
    EXPECT_FALSE(candidates.empty());
    int wantCost = INT_MAX;
    double wantDistance = DBL_MAX;
    std::pair<int, int> want;
    for (auto [px, py] : candidates) {
        const int cost = pyramid.squareGrowth(px, py, w, h);
        const double distance = std::sqrt((h * 0.5 + py) * (h * 0.5 + py) + (w * 0.5 + px) * (w * 0.5 + px));
        if (cost < wantCost || (cost == wantCost && distance < wantDistance)) {
            wantCost = cost;
            wantDistance = distance;
            want = {px, py};
        }
    }
    for (const PyramidBest* found : {&best, &filtered}) {
        EXPECT_EQ(found->cost, wantCost);
        EXPECT_EQ(found->distance, wantDistance);
        EXPECT_EQ(found->x, want.first);
        EXPECT_EQ(found->y, want.second);
    }
    return ruledOut;
}

TEST(SearchPyramid, PassingOverCellsKeepsTheFirstOfTheBestCandidates) {
    // Random layouts on 64 x 64 and 128 x 128 pyramids (and one enlarged
    // from 32 x 32), sparse to crowded, solid, holed and framed masks: the
    // search from every top-level cell ends on the first candidate, in the
    // search's order, of least growth and then least distance, and so does
    // the search that lets the block filter rule out blocks of positions.
    std::mt19937 random(11);
    long ruledOut = 0;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        CellPyramid pyramid;
        const int side = trial % 5 == 0 ? 32 : (trial % 2 == 0 ? 64 : 128);
        pyramid.build(side, side);
        if (trial % 5 == 0) pyramid.enlarge();
        const int spread = pyramid.widths[0] - 24;
        const int blocks = 1 + static_cast<int>(random() % (trial % 2 == 0 ? 20 : 160));
        for (int b = 0; b < blocks; ++b) {
            const int bw = 1 + static_cast<int>(random() % 10);
            const int bh = 1 + static_cast<int>(random() % 10);
            const int bx = static_cast<int>(random() % static_cast<unsigned>(spread));
            const int by = static_cast<int>(random() % static_cast<unsigned>(spread));
            pyramid.stamp(bx, by, std::vector<int>(static_cast<std::size_t>(bw * bh), b), bw, bh);
        }
        const int w = 1 + static_cast<int>(random() % 8);
        const int h = 1 + static_cast<int>(random() % 8);
        std::vector<int> mask(static_cast<std::size_t>(w * h), 1);
        if (w > 2 && h > 2) {
            if (trial % 3 == 2) {
                // A free frame, as the padding margin leaves round a chart.
                for (int j = 0; j < h; ++j)
                    for (int i = 0; i < w; ++i)
                        if (i == 0 || j == 0 || i == w - 1 || j == h - 1)
                            mask[static_cast<std::size_t>(i + j * w)] = CellPyramid::kFree;
            } else {
                mask[static_cast<std::size_t>(w + 1)] = CellPyramid::kFree;
            }
        }
        ruledOut += expectFirstOfTheBest(pyramid, mask, w, h);
    }
    // The crowded layouts leave blocks without a fitting position.
    EXPECT_GT(ruledOut, 0);
}

TEST(SearchPyramid, AllFreeWindowsAtTheAtlasEndStayCandidates) {
    // Everything taken but a strip along the right or the bottom end as wide
    // as the mask: no level-0 position fits there (the mask may not touch
    // the last column or row), yet coarse windows clamped at the end are all
    // free, and the filter must not rule out their blocks.
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right ? "right" : "bottom");
        CellPyramid pyramid;
        pyramid.build(64, 64);
        const int w = 4, h = 4;
        std::vector<int> taken(static_cast<std::size_t>(64 * 64), 7);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if ((right ? x : y) >= 64 - w) taken[static_cast<std::size_t>(x + 64 * y)] = CellPyramid::kFree;
        pyramid.stamp(0, 0, taken, 64, 64);
        expectFirstOfTheBest(pyramid, std::vector<int>(static_cast<std::size_t>(w * h), 1), w, h);
    }
}

// A chart whose corners lie on one line up to rounding has a tiny UV area and
// is scaled far up to its surface area; its UVs are then large against its
// own thin extent, and moving it into place must not lose that extent to
// rounding and leave the atlas.
TEST(PackCharts, ANearlyFlatChartScaledFarUpStaysInsideTheAtlas) {
    const double a = -4.2758620689655169, b = -4.3448275862068968, c = -4.3103448275862073;
    for (int packer = 0; packer < 2; ++packer) {
        SCOPED_TRACE(packer == 0 ? "fast" : "hierarchy");
        auto flat = Chart::create();
        flat->uvs = {a, b, a, b, c, c, b, a};
        flat->uvIndices = {0, 1, 2, 0, 2, 3, 0, 0, 3};
        flat->vertexIndices = flat->uvIndices;
        std::vector<Chart*> charts{flat.get()};
        if (packer == 0) {
            packChartsFast(charts, DoubleVector{3.5172413793103448}, 2, 64, nullptr, nullptr, 1.0);
        } else {
            CellPyramid pyramid;
            pyramid.build(32, 32);
            packChartsHierarchical(charts, DoubleVector{3.5172413793103448}, false, pyramid, nullptr, nullptr, 1.0, 0.0);
        }
        for (double v : flat->uvs) {
            EXPECT_GE(v, -1e-12);
            EXPECT_LE(v, 1.0 + 1e-12);
        }
    }
}

} // namespace
} // namespace tsn
