#include "atlas/ChartRaster.h"

#include <gtest/gtest.h>

namespace tsn {
namespace {

struct RasterCase {
    const char* name;
    UIntVector indices;
    DoubleVector uvs;
    double cellsPerUnit;
    int width, height, covered;
};

TEST(RasteriseChart, SizesAndCoverage) {
    const RasterCase cases[] = {
        {"coincident UVs", {0, 1, 2}, {0.3, 0.3, 0.3, 0.3, 0.3, 0.3}, 4.0, 1, 1, 1},
        // A 2.5 x 1 rectangle of two triangles at 2 cells per unit.
        {"rectangle", {0, 1, 2, 0, 2, 3}, {0, 0, 2.5, 0, 2.5, 1, 0, 1}, 2.0, 5, 2, 10},
        // Exactly 3 units wide at 1 cell per unit: 3 cells, not 4.
        {"exact span", {0, 1, 2}, {0, 0, 3, 0, 0, 0.5}, 1.0, 3, 1, 3},
        // The far UV vertex is not referenced and does not widen the grid;
        // cell (1, 1) counts because the hypotenuse touches its corner.
        {"unreferenced vertex", {0, 1, 2}, {0, 0, 1, 0, 0, 1, 50, 50}, 2.0, 2, 2, 4},
    };
    for (const RasterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Chart chart;
        chart.uvIndices = c.indices;
        chart.uvs = c.uvs;
        BitGrid grid;
        int width = 0, height = 0, covered = 0;
        rasteriseChart(chart, c.cellsPerUnit, c.cellsPerUnit, grid, width, height, covered);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(grid.width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(covered, c.covered);
        // Cells shared by two triangles are counted once.
        EXPECT_EQ(grid.countSet(), static_cast<std::uint64_t>(covered));
    }
}

TEST(RasteriseTriangle, InsideOneCellSetsOnlyThatCell) {
    BitGrid grid;
    grid.resize(4, 4);
    const UVBox box{0.0, 0.0, 4.0, 4.0};
    EXPECT_EQ(rasteriseTriangle({2.1, 1.1}, {2.4, 1.1}, {2.1, 1.4}, box, grid), 1);
    EXPECT_TRUE(grid.cell(2, 1));
    EXPECT_EQ(rasteriseTriangle({2.1, 1.1}, {2.4, 1.1}, {2.1, 1.4}, box, grid), 0);
    // A thin sliver crossing cells without covering a centre still marks them.
    EXPECT_EQ(rasteriseTriangle({0.1, 3.5}, {3.9, 3.5}, {0.1, 3.51}, box, grid), 4);
}

} // namespace
} // namespace tsn
