#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "atlas/UVGrid.h"

namespace {

tsn::UVGrid unitGrid(std::uint32_t columns, std::uint32_t rows) {
    tsn::UVGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.box = {0.0, 0.0, 1.0, 1.0};
    return grid;
}

std::set<std::pair<std::uint32_t, std::uint32_t>> cellsOf(const tsn::UVGrid& grid, std::uint64_t item) {
    std::set<std::pair<std::uint32_t, std::uint32_t>> cells;
    for (const auto& [index, items] : grid.cells) {
        for (std::uint64_t i : items) {
            if (i == item) cells.insert({index % grid.columns, index / grid.columns});
        }
    }
    return cells;
}

TEST(UVGridTest, CellOfAPointOnAndJustInsideTheMaxSide) {
    const tsn::UVGrid grid = unitGrid(32, 8);
    EXPECT_EQ(grid.column(1.0), 31u);
    EXPECT_EQ(grid.column(std::nextafter(1.0, 0.0)), 30u);
    EXPECT_EQ(grid.row(1.0), 7u);
    EXPECT_EQ(grid.row(std::nextafter(1.0, 0.0)), 6u);
    EXPECT_EQ(grid.column(0.0), 0u);
    EXPECT_EQ(grid.column(0.5), 15u);
    // Outside the box, NaN and a box of zero extent stay inside the grid.
    EXPECT_EQ(grid.column(-3.0), 0u);
    EXPECT_EQ(grid.column(7.0), 31u);
    EXPECT_EQ(grid.column(std::nan("")), 0u);
    tsn::UVGrid flat = unitGrid(32, 32);
    flat.box = {0.5, 0.5, 0.5, 0.5};
    EXPECT_EQ(flat.column(0.5), 0u);
}

TEST(UVGridTest, BoxesFillTheirRectangleColumnsOuter) {
    tsn::UVGrid grid = unitGrid(5, 5); // cells 0.25 wide
    grid.insertBox(7, {0.3, 0.6, 0.55, 0.8});
    ASSERT_EQ(grid.cells.size(), 4u);
    EXPECT_EQ(cellsOf(grid, 7), (std::set<std::pair<std::uint32_t, std::uint32_t>>{{1, 2}, {1, 3}, {2, 2}, {2, 3}}));
    grid.insertBox(8, tsn::UVBox{}); // the empty box gives an empty rectangle
    EXPECT_TRUE(cellsOf(grid, 8).empty());
}

TEST(UVGridTest, SegmentsAreStoredInEveryCellTheyCross) {
    tsn::UVGrid grid = unitGrid(5, 5);
    grid.insertSegment(1, {0.05, 0.05}, {0.1, 0.2}); // one cell: stored once
    EXPECT_EQ(grid.cells.size(), 1u);
    EXPECT_EQ(grid.cells.begin()->second.size(), 1u);

    // A shallow diagonal from cell (0, 0) to (3, 1) meets the row border
    // v = 0.25 at u = 0.77, after the column border u = 0.75; a steeper one
    // from (0, 0) to (2, 2) meets v = 0.25 at u = 0.23, before u = 0.25.
    grid.insertSegment(2, {0.05, 0.05}, {0.95, 0.3});
    EXPECT_EQ(cellsOf(grid, 2),
              (std::set<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}}));
    grid.insertSegment(5, {0.05, 0.05}, {0.55, 0.6});
    EXPECT_EQ(cellsOf(grid, 5),
              (std::set<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}}));

    // End points beyond the box are clamped; the walk reaches the max corner.
    grid.insertSegment(3, {-5.0, -5.0}, {5.0, 5.0});
    const auto diagonal = cellsOf(grid, 3);
    EXPECT_TRUE(diagonal.count({0, 0}));
    EXPECT_TRUE(diagonal.count({4, 4}));
    EXPECT_EQ(diagonal.size(), 9u); // 4 + 4 steps from the start cell

    // Every crossed cell must hold the item: check against dense sampling.
    grid = unitGrid(32, 32);
    const tsn::UVPoint a{0.013, 0.91}, b{0.77, 0.048};
    grid.insertSegment(4, a, b);
    const auto walked = cellsOf(grid, 4);
    for (int i = 0; i <= 10000; ++i) {
        const double s = i / 10000.0;
        const double u = a.u + s * (b.u - a.u), v = a.v + s * (b.v - a.v);
        EXPECT_TRUE(walked.count({grid.column(u), grid.row(v)})) << s;
    }
    EXPECT_LE(walked.size(), 1u + 24u + 27u);
}

TEST(UVGridTest, CellRangesOnlyForOccupiedCellsColumnByColumn) {
    tsn::UVGrid grid = unitGrid(4, 4);
    grid.insertBox(10, {0.0, 0.0, 0.0, 0.0});   // cell (0, 0)
    grid.insertBox(11, {0.0, 0.7, 0.0, 0.7});   // cell (0, 2)
    grid.insertBox(12, {0.4, 0.0, 0.4, 0.0});   // cell (1, 0)
    grid.insertBox(13, {0.4, 0.0, 0.4, 0.0});   // cell (1, 0) again
    std::vector<tsn::GridCellRange> ranges;
    tsn::collectGridCellRanges(grid, 0, 0, 1, 2, ranges);
    ASSERT_EQ(ranges.size(), 3u);
    std::vector<std::uint64_t> order;
    for (const auto& [begin, end] : ranges) order.insert(order.end(), begin, end);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{10, 11, 12, 13}));
    ranges.clear();
    tsn::collectGridCellRanges(grid, 1, 0, 0, 3, ranges);
    EXPECT_TRUE(ranges.empty());
}

// Rectangles of more cells than the grid holds take the existing cells from
// the grid instead of looking each one up: the items come in the same order,
// columns outer, rows inner, for every rectangle of a sparse and a full grid.
TEST(UVGridTest, CellRangesInTheSameOrderWhateverTheRectangle) {
    for (const int occupied : {3, 64}) {
        tsn::UVGrid grid = unitGrid(8, 8);
        std::uint64_t item = 0;
        for (int k = 0; k < occupied; ++k) {
            const double u = double((k * 5) % 8) / 8 + 0.01, v = double((k * 3 + k / 8) % 8) / 8 + 0.01;
            grid.insertBox(item++, {u, v, u, v});
            if (k % 2 == 0) grid.insertBox(item++, {u, v, u, v});
        }
        for (std::uint32_t c0 = 0; c0 < 8; ++c0)
            for (std::uint32_t c1 = c0; c1 < 8; ++c1)
                for (std::uint32_t r0 = 0; r0 < 8; ++r0)
                    for (std::uint32_t r1 = r0; r1 < 8; ++r1) {
                        std::vector<std::uint64_t> expected;
                        for (std::uint32_t c = c0; c <= c1; ++c)
                            for (std::uint32_t r = r0; r <= r1; ++r) {
                                const auto it = grid.cells.find(grid.cellIndex(c, r));
                                if (it != grid.cells.end())
                                    expected.insert(expected.end(), it->second.begin(), it->second.end());
                            }
                        std::vector<tsn::GridCellRange> ranges;
                        tsn::collectGridCellRanges(grid, c0, r0, c1, r1, ranges);
                        std::vector<std::uint64_t> got;
                        for (const auto& [begin, end] : ranges) got.insert(got.end(), begin, end);
                        ASSERT_EQ(got, expected) << occupied << " cells, columns " << c0 << "-" << c1 << ", rows "
                                                 << r0 << "-" << r1;
                    }
    }
}

} // namespace
