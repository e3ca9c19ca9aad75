/*
 * Maps points, boxes and segments to cells of a sparse grid, and hands back the item lists of a
 * rectangle of cells. Inserts and lookups by coordinate share one rule, cellCoordinate, so equal
 * coordinates agree on their cell. The grid's box, columns and rows have to be set before the
 * first insert and left alone afterwards, because the stored keys are computed from them. An item
 * can sit in several cells, so collected ranges may give it more than once.
 */
#include "atlas/UVGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tsn {
namespace {

// floor((count - 1)(x - low)/(high - low)), kept in [0, count - 1].
std::uint32_t cellCoordinate(double x, double low, double high, std::uint32_t count) {
    // With count 5 on [0, 1], x = 0.6 gives 4 * 0.6 = 2.4, so cell 2; only x = 1 reaches cell 4.
    if (count <= 1) return 0;
    const double extent = high - low;
    if (!(extent > 0.0)) return 0;
    const double cell = std::trunc(static_cast<double>(count - 1) * (x - low) / extent);
    if (!(cell > 0.0)) return 0; // also NaN
    // Limiting before the cast matters: converting a double too large for 32 bits is undefined.
    if (cell >= static_cast<double>(count - 1)) return count - 1;
    return static_cast<std::uint32_t>(cell);
}

// A NaN fails both comparisons and passes through; cellCoordinate then turns it into cell 0.
double clampTo(double x, double low, double high) { return x < low ? low : (x > high ? high : x); }

UVPoint clampToBox(UVPoint p, const UVBox& box) {
    return {clampTo(p.u, box.minU, box.maxU), clampTo(p.v, box.minV, box.maxV)};
}

} // namespace

std::uint32_t UVGrid::column(double u) const { return cellCoordinate(u, box.minU, box.maxU, columns); }
std::uint32_t UVGrid::row(double v) const { return cellCoordinate(v, box.minV, box.maxV, rows); }

void UVGrid::insertBox(std::uint64_t item, const UVBox& itemBox) {
    if (columns == 0 || rows == 0) return;
    // Written as negated comparisons so that a NaN bound is rejected along with an inverted box.
    if (!(itemBox.minU <= itemBox.maxU) || !(itemBox.minV <= itemBox.maxV)) return;
    const std::uint32_t c0 = column(itemBox.minU), c1 = column(itemBox.maxU);
    const std::uint32_t r0 = row(itemBox.minV), r1 = row(itemBox.maxV);
    for (std::uint64_t c = c0; c <= c1; ++c) {
        for (std::uint64_t r = r0; r <= r1; ++r)
            cells[cellIndex(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r))].push_back(item);
    }
}

void UVGrid::insertSegment(std::uint64_t item, UVPoint start, UVPoint end) {
    if (columns == 0 || rows == 0) return;
    const UVPoint a = clampToBox(start, box);
    const UVPoint b = clampToBox(end, box);
    // Signed 64-bit, so that a step of -1 works and any 32-bit cell number fits.
    std::int64_t c = column(a.u), r = row(a.v);
    const std::int64_t cEnd = column(b.u), rEnd = row(b.v);
    cells[cellIndex(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r))].push_back(item);
    if (c == cEnd && r == rEnd) return;

    // Walk the cells along the segment: at each step cross whichever cell
    // border (vertical or horizontal) the segment meets first. Cells are
    // (extent / (count - 1)) wide. The walk takes exactly
    // |cEnd - c| + |rEnd - r| steps, so it always ends in the end cell.
    const double inf = std::numeric_limits<double>::infinity();
    const std::int64_t stepC = cEnd > c ? 1 : (cEnd < c ? -1 : 0);
    const std::int64_t stepR = rEnd > r ? 1 : (rEnd < r ? -1 : 0);
    const double du = b.u - a.u, dv = b.v - a.v;
    // With a single column both ends are in column 0, so stepC is 0 and the width goes unused.
    const double cellW = columns > 1 ? (box.maxU - box.minU) / (columns - 1) : 0.0;
    const double cellH = rows > 1 ? (box.maxV - box.minV) / (rows - 1) : 0.0;
    // Gives the fraction of the way from a to b at which the first border is met. Moving up that
    // is the cell's far border, moving down its own lower one. With cells 0.25 wide from 0, going
    // from 0.1 to 0.6 meets 0.25 at 0.15 / 0.5 = 0.3, and the next border 0.5 later, at 0.8.
    auto firstCrossing = [&](std::int64_t cell, std::int64_t step, double low, double size, double origin,
                             double delta) {
        if (step == 0 || delta == 0.0) return inf;
        const double border = low + static_cast<double>(step > 0 ? cell + 1 : cell) * size;
        return (border - origin) / delta;
    };
    double tC = firstCrossing(c, stepC, box.minU, cellW, a.u, du);
    double tR = firstCrossing(r, stepR, box.minV, cellH, a.v, dv);
    const double dtC = stepC != 0 && du != 0.0 ? cellW / std::fabs(du) : inf;
    const double dtR = stepR != 0 && dv != 0.0 ? cellH / std::fabs(dv) : inf;
    while (c != cEnd || r != rEnd) {
        // An axis that has reached its end cell never moves again, whatever rounding did to tC and
        // tR. A tie steps the row first. With tC = 0.3, dtC = 0.5, tR = 0.75 and cells (0, 0) to
        // (2, 1), the walk visits (1, 0), (1, 1), (2, 1).
        const bool moveColumn = c != cEnd && (r == rEnd || tC < tR);
        if (moveColumn) {
            c += stepC;
            tC += dtC;
        } else {
            r += stepR;
            tR += dtR;
        }
        cells[cellIndex(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r))].push_back(item);
    }
}

// Ranges are appended, so earlier entries of the vector stay. They point into the grid's own
// lists, and a later insert into such a cell can leave them dangling.
void collectGridCellRanges(const UVGrid& grid, std::uint32_t firstColumn, std::uint32_t firstRow,
                           std::uint32_t lastColumn, std::uint32_t lastRow, std::vector<GridCellRange>& ranges) {
    if (firstColumn > lastColumn || firstRow > lastRow) return;
    const std::uint64_t area =
        (std::uint64_t(lastColumn) - firstColumn + 1) * (std::uint64_t(lastRow) - firstRow + 1);
    // The shortcut recovers column and row from the key, which works only while columns * rows
    // fits the 32-bit key range without wrapping.
    if (area > grid.cells.size() && grid.columns > 0 &&
        std::uint64_t(grid.columns) * grid.rows <= std::uint64_t(std::numeric_limits<std::uint32_t>::max()) + 1) {
        // A rectangle of more cells than the grid holds (a long edge over a
        // sparse grid): the cells that exist are taken from the grid and put
        // in the order of the loop below, columns outer, rows inner.
        thread_local std::vector<std::pair<std::uint64_t, const std::vector<std::uint64_t>*>> inside;
        // The buffer keeps its capacity between calls on a thread, and so also its old entries
        // until cleared.
        inside.clear();
        for (const auto& [index, items] : grid.cells) {
            // Undoes cellIndex: with 5 columns, index 13 is column 3, row 2.
            const std::uint32_t c = index % grid.columns, r = index / grid.columns;
            if (c >= firstColumn && c <= lastColumn && r >= firstRow && r <= lastRow)
                inside.emplace_back((std::uint64_t(c) << 32) | r, &items);
        }
        // The map's iteration order is unspecified; the column in the high half of the key sorts
        // before the row.
        std::sort(inside.begin(), inside.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, items] : inside) ranges.emplace_back(items->data(), items->data() + items->size());
        return;
    }
    // 64-bit counters, since a 32-bit one would wrap and never pass a last column of 2^32 - 1.
    for (std::uint64_t c = firstColumn; c <= lastColumn; ++c) {
        for (std::uint64_t r = firstRow; r <= lastRow; ++r) {
            const auto it = grid.cells.find(grid.cellIndex(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)));
            if (it == grid.cells.end()) continue;
            const std::uint64_t* begin = it->second.data();
            ranges.emplace_back(begin, begin + it->second.size());
        }
    }
}

} // namespace tsn
