#pragma once
// The atlas of the hierarchical packer: level 0 holds one int per cell (the
// occupying chart's number, INT_MAX when free) and every coarser level,
// halved in both directions, counts the free level-0 cells beneath each of
// its cells. Searches reject or accept whole regions by one sum.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <utility>
#include <vector>

namespace tsn {

class CellPyramid {
public:
    static constexpr int kFree = INT_MAX;

    std::vector<std::vector<int>> levels;
    std::vector<int> widths;
    std::vector<int> heights;
    int minX = INT_MAX;
    int minY = INT_MAX;
    int maxX = -INT_MAX;
    int maxY = -INT_MAX;

    // Level 0 is always built; coarser levels while floor(log2(min(W, H)))
    // allows.
    void build(int width, int height);
    // Every level back to its initial values and the used box emptied.
    void reset();
    bool empty() const { return minX == INT_MAX; }
    int top() const { return static_cast<int>(levels.size()) - 1; }

    // Copies the occupied cells (not kFree) of the w x h mask onto level 0
    // at (x, y) and counts them off every coarser level.
    void stamp(int x, int y, const std::vector<int>& mask, int w, int h);
    // Whether the mask may lie at cell (x, y) of level k. At k >= 1 the
    // window's free cells must be at least needed; allFree tells whether
    // every cell of the window is free. At level 0 no outline or mask cell
    // may meet an occupied cell and the mask may not touch the last column
    // or row.
    bool testWindow(int x, int y, int level, const std::vector<int>& mask,
                    const std::vector<std::pair<int, int>>& outline, int w, int h, int needed, bool& allFree) const;
    // Growth of the square of the used box's larger side.
    int squareGrowth(int x, int y, int w, int h) const {
        if (empty()) return w * h;
        const int side = std::max(maxX - minX + 1, maxY - minY + 1);
        const int grownSide = std::max(std::max(maxX, x + w - 1) - std::min(minX, x) + 1,
                                       std::max(maxY, y + h - 1) - std::min(minY, y) + 1);
        return grownSide * grownSide - side * side;
    }
    // Doubles every level, old cells kept at their coordinates, and adds one
    // coarser level on top.
    void enlarge();

private:
    int capacity(int level) const;
    // Summed-area tables of the coarser levels ((W + 1) x (H + 1) each, the
    // first row and column 0), so that a window's free count costs four
    // look-ups however large the mask; brought up to date whenever the
    // levels change, from level-0 cell (fromX, fromY) on (all of a table
    // whose size changed).
    void rebuildSums(int fromX = 0, int fromY = 0);
    long long windowSum(std::size_t level, int x0, int y0, int x1, int y1) const;
    std::vector<std::vector<long long>> sums_;
};

} // namespace tsn
