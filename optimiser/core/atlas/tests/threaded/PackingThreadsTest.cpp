// Both packers search in parallel loops (the variants of the charts, the
// rows of a window, the variants of one chart). The layout must not depend
// on the thread count or the threads' timing.
#include "../PackingFixtures.h"
#include "atlas/CellPyramid.h"
#include "atlas/FastPacking.h"
#include "atlas/HierarchicalPacking.h"
#include "base/CoreServices.h"

#include <gtest/gtest.h>

#include <functional>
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
    for (const auto* pack : {&fast, &hierarchy}) {
        const auto single = packed(1, *pack);
        ASSERT_FALSE(single.empty());
        EXPECT_EQ(packed(4, *pack), single);
    }
}

} // namespace
} // namespace tsn
