#pragma once
// A hashed uniform 2-D grid over a UV box for neighbour searches. Only cells
// that received an item are stored, so memory follows the item count.
//
// The cell of (u, v) has column floor((columns - 1)(u - min u)/(max u - min u))
// and row likewise, index column + row * columns: a point on the max side
// lands in the last column or row, every other point of the box in the first
// columns - 1 columns. Cell coordinates are kept inside the grid (points
// outside the box land in its border cells, a box of zero extent or a NaN
// coordinate gives cell 0), so no input yields an index outside the grid.
#include "geometry/Predicates2D.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tsn {

struct UVGrid {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    UVBox box;
    std::unordered_map<std::uint32_t, std::vector<std::uint64_t>> cells;

    std::uint32_t column(double u) const;
    std::uint32_t row(double v) const;
    std::uint32_t cellIndex(std::uint32_t column, std::uint32_t row) const { return column + row * columns; }

    // Appends the item to every cell of the box's column and row rectangle,
    // columns outer, rows inner; nothing when the rectangle is empty.
    void insertBox(std::uint64_t item, const UVBox& itemBox);
    // Appends the item to every cell the segment passes, from the start cell
    // to the end cell one neighbouring cell at a time; both end points are
    // clamped to the grid box first.
    void insertSegment(std::uint64_t item, UVPoint start, UVPoint end);
};

using GridCellRange = std::pair<const std::uint64_t*, const std::uint64_t*>;

// For each column of the inclusive range, for each row, the (begin, end)
// range of the items of that cell when the cell exists; nothing when either
// range is empty.
void collectGridCellRanges(const UVGrid& grid, std::uint32_t firstColumn, std::uint32_t firstRow,
                           std::uint32_t lastColumn, std::uint32_t lastRow, std::vector<GridCellRange>& ranges);

} // namespace tsn
