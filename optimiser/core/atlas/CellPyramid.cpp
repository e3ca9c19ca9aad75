/*
 * Keeps the atlas as level 0 plus coarser counts of free cells, and answers from them whether a
 * mask may lie somewhere. Calling build sets the sizes and ends in reset, which has to happen
 * before the other methods, since they read widths[0]. Afterwards stamp and enlarge change the
 * levels and finish with rebuildSums, so that testWindow can take a window's count from the summed
 * tables. A coarse test can only rule a position out by count; level 0 compares the actual cells.
 */
#include "atlas/CellPyramid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

namespace tsn {

int CellPyramid::capacity(int level) const {
    // The level's cell side in level-0 cells: 256 over 32 gives 8, so a free cell there counts 64.
    const int side = widths[0] / widths[static_cast<std::size_t>(level)];
    return side * side;
}

void CellPyramid::rebuildSums(int fromX, int fromY) {
    sums_.resize(levels.size());
    for (std::size_t k = 1; k < levels.size(); ++k) {
        const std::size_t w = static_cast<std::size_t>(widths[k]), h = static_cast<std::size_t>(heights[k]);
        std::vector<long long>& table = sums_[k];
        // The changed level-0 corner is shifted down to the cell holding it on level k. A stamp
        // may start left of or above the atlas, hence the clamp to 0.
        std::size_t x0 = static_cast<std::size_t>(std::max(fromX, 0) >> k);
        std::size_t y0 = static_cast<std::size_t>(std::max(fromY, 0) >> k);
        if (table.size() != (w + 1) * (h + 1)) {
            // The new table's zeros also supply the border row and column, which the recurrence
            // below reads but never writes.
            table.assign((w + 1) * (h + 1), 0);
            x0 = y0 = 0;
        }
        // Only entries right of and below the first changed cell can change.
        const std::size_t stride = w + 1;
        for (std::size_t y = y0; y < h; ++y) {
            for (std::size_t x = x0; x < w; ++x) {
                // Entry (x + 1, y + 1) holds the sum of all cells up to and including (x, y). The
                // sums above and to the left both contain the block before the cell, so it is
                // subtracted once.
                table[(x + 1) + (y + 1) * stride] = levels[k][x + y * w] + table[(x + 1) + y * stride] +
                                                    table[x + (y + 1) * stride] - table[x + y * stride];
            }
        }
    }
}

long long CellPyramid::windowSum(std::size_t level, int x0, int y0, int x1, int y1) const {
    const std::size_t stride = static_cast<std::size_t>(widths[level]) + 1;
    const std::vector<long long>& table = sums_[level];
    auto at = [&](int x, int y) { return table[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * stride]; };
    // Both corners are inclusive, so the far side is read one entry further on: columns 2 to 4 use
    // entries 5 and 2.
    return at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
}

void CellPyramid::build(int width, int height) {
    levels.clear();
    widths.clear();
    heights.clear();
    const int smaller = std::min(width, height);
    // Dividing the natural logarithm by that of 2 gives the base-2 logarithm. A smaller side of
    // 300 gives 8 levels, the last one 300 >> 7 = 2 cells across on that side.
    const int count = smaller >= 1 ? static_cast<int>(std::log(static_cast<double>(smaller)) / 0.6931471805599453) : 0;
    for (int k = 0; k < std::max(count, 1); ++k) {
        widths.push_back(std::max(width >> k, 0));
        heights.push_back(std::max(height >> k, 0));
    }
    for (std::size_t k = 0; k < widths.size(); ++k) {
        levels.emplace_back(static_cast<std::size_t>(widths[k]) * static_cast<std::size_t>(heights[k]), 0);
    }
    reset();
}

void CellPyramid::reset() {
    for (std::size_t k = 0; k < levels.size(); ++k) {
        std::fill(levels[k].begin(), levels[k].end(), k == 0 ? kFree : capacity(static_cast<int>(k)));
    }
    minX = minY = INT_MAX;
    maxX = maxY = -INT_MAX;
    rebuildSums();
}

void CellPyramid::stamp(int x, int y, const std::vector<int>& mask, int w, int h) {
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < h; ++j) {
            const int value = mask[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(w)];
            if (value == kFree) continue;
            const int cx = x + i, cy = y + j;
            if (cx < 0 || cy < 0 || cx >= widths[0] || cy >= heights[0]) continue;
            levels[0][static_cast<std::size_t>(cx) + static_cast<std::size_t>(cy) * static_cast<std::size_t>(widths[0])] = value;
            for (std::size_t k = 1; k < levels.size(); ++k) {
                const int kx = cx >> k, ky = cy >> k;
                // Halving rounds down, so an odd edge has no coarse cell: at width 5, cell 4 maps
                // to column 2 of a level only 2 wide.
                if (kx >= widths[k] || ky >= heights[k]) continue;
                // The count drops for each stamped cell whatever it held before, so the counts
                // stay exact only while charts are stamped onto free cells.
                --levels[k][static_cast<std::size_t>(kx) + static_cast<std::size_t>(ky) * static_cast<std::size_t>(widths[k])];
            }
        }
    }
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x + w - 1);
    maxY = std::max(maxY, y + h - 1);
    // No cell left of x or above y has changed, so the table entries there still hold.
    rebuildSums(x, y);
}

bool CellPyramid::testWindow(int x, int y, int level, const std::vector<int>& mask,
                             const std::vector<std::pair<int, int>>& outline, int w, int h, int needed,
                             bool& allFree) const {
    // Stays false on a rejection by bounds and on level 0, so callers can rely on it only for
    // coarse levels.
    allFree = false;
    const std::size_t k = static_cast<std::size_t>(level);
    if (level >= 1) {
        // On coarse levels x and y are cells of level k, while w and h remain level-0 sizes.
        const int s = widths[0] / widths[k];
        int x1 = 0, y1 = 0;
        // s > 0; a power of two tested without a population count, which
        // some targets make a library call.
        if ((s & (s - 1)) == 0) {
            // The usual pyramid halves exactly: shifts instead of divisions.
            const int shift = std::countr_zero(static_cast<unsigned>(s));
            // The inclusive end makes the window one cell wider than the rounded-up size, because
            // the mask may start anywhere inside its first coarse cell. With w = 10 and s = 4, a
            // mask starting at offset 3 ends at offset 12, in the fourth cell.
            x1 = x + ((w + s - 1) >> shift);
            y1 = y + ((h + s - 1) >> shift);
        } else {
            x1 = x + (w + s - 1) / s;
            y1 = y + (h + s - 1) / s;
        }
        // An end exactly one past the level is let through and clamped, since a mask starting on a
        // cell border does not need that extra cell.
        if (x1 > widths[k] || y1 > heights[k]) return false;
        x1 = std::min(x1, widths[k] - 1);
        y1 = std::min(y1, heights[k] - 1);
        long sum = 0;
        const long count = static_cast<long>(x1 - x + 1) * (y1 - y + 1);
        if (x >= 0 && y >= 0 && k < sums_.size() &&
            sums_[k].size() == (static_cast<std::size_t>(widths[k]) + 1) * (static_cast<std::size_t>(heights[k]) + 1)) {
            sum = static_cast<long>(windowSum(k, x, y, x1, y1));
        } else {
            for (int j = y; j <= y1; ++j) {
                for (int i = x; i <= x1; ++i) {
                    sum += levels[k][static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(widths[k])];
                }
            }
        }
        allFree = sum == static_cast<long>(s) * s * count;
        // Enough free cells do not prove that the shape fits, so true only means the region is
        // worth refining.
        return sum >= needed;
    }
    const int width = widths[0];
    // Only the w x h rectangle is checked against the atlas, so the outline offsets must lie
    // inside it.
    if (x + w >= width || y + h >= heights[0] || x < 0 || y < 0) return false;
    const std::vector<int>& cells = levels[0];
    auto occupied = [&](int cx, int cy) {
        return cells[static_cast<std::size_t>(cx) + static_cast<std::size_t>(cy) * static_cast<std::size_t>(width)] != kFree;
    };
    for (const auto& [dx, dy] : outline) {
        if (occupied(x + dx, y + dy)) return false;
    }
    // The outline rejects most cheaply, but a small chart lying wholly inside the mask's interior
    // meets no outline cell, so the full mask is still compared.
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            if (mask[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(w)] != kFree &&
                occupied(x + i, y + j)) {
                return false;
            }
        }
    }
    return true;
}

void CellPyramid::enlarge() {
    // Kept before the loop because widths[0] doubles in the first pass, while the later levels
    // still need the old ratio.
    const int baseWidth = widths[0];
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const int fill = k == 0 ? kFree : (baseWidth / widths[k]) * (baseWidth / widths[k]);
        const int w = widths[k], h = heights[k];
        std::vector<int> larger(static_cast<std::size_t>(2 * w) * static_cast<std::size_t>(2 * h), fill);
        for (int y = 0; y < h; ++y) {
            std::copy_n(&levels[k][static_cast<std::size_t>(y) * static_cast<std::size_t>(w)], w,
                        &larger[static_cast<std::size_t>(y) * static_cast<std::size_t>(2 * w)]);
        }
        levels[k] = std::move(larger);
        widths[k] = 2 * w;
        heights[k] = 2 * h;
    }
    const std::size_t below = levels.size() - 1;
    const int w = std::max(widths[below] / 2, 1), h = std::max(heights[below] / 2, 1);
    std::vector<int> added(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < heights[below]; ++y) {
        for (int x = 0; x < widths[below]; ++x) {
            const int tx = std::min(x / 2, w - 1), ty = std::min(y / 2, h - 1);
            int value = levels[below][static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(widths[below])];
            // The atlas level counts as one free cell per free entry.
            if (below == 0) value = value == kFree ? 1 : 0;
            // Each new cell sums the 2 x 2 block beneath it, so it counts the free level-0 cells
            // below it as the other coarse levels do.
            added[static_cast<std::size_t>(tx) + static_cast<std::size_t>(ty) * static_cast<std::size_t>(w)] += value;
        }
    }
    levels.push_back(std::move(added));
    widths.push_back(w);
    heights.push_back(h);
    // Every level has changed its width, so the tables are rebuilt whole. The used box stays valid
    // because old cells keep their coordinates.
    rebuildSums();
}

} // namespace tsn
