#pragma once
// One-bit rasters of the fast packer. Rows are 64-bit words, least
// significant bit first; bits past the width of a row are always clear.
// RasterAtlas is the grid being filled: it also tracks the box of cells used
// so far and the padding kept round every chart.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsn {

struct BitGrid {
    std::vector<std::uint64_t> words;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t wordsPerRow = 0;

    // Sets the size and clears every cell.
    void resize(std::uint32_t newWidth, std::uint32_t newHeight);
    bool cell(std::uint32_t x, std::uint32_t y) const {
        return (words[static_cast<std::size_t>(y) * wordsPerRow + x / 64] >> (x % 64)) & 1u;
    }
    void set(std::uint32_t x, std::uint32_t y) {
        words[static_cast<std::size_t>(y) * wordsPerRow + x / 64] |= std::uint64_t{1} << (x % 64);
    }
    // Each pass sets every cell that has a set cell among itself and its
    // eight neighbours before the pass.
    void dilate(int passes);
    // ORs source into this grid with source cell (0, 0) on (x, y); cells
    // falling outside are skipped.
    void blit(int x, int y, const BitGrid& source);
    std::uint64_t countSet() const;
};

// The runs of set cells of a mask, row by row: a mask tested at many
// positions compares whole runs and learns from a met cell how far it can
// move on.
struct MaskRuns {
    struct Run {
        std::uint32_t row;
        std::uint32_t first; // first and last mask column of the run
        std::uint32_t last;
    };
    std::vector<Run> runs;

    explicit MaskRuns(const BitGrid& mask);
};

struct RasterAtlas {
    static constexpr int kEmpty = INT_MAX;

    BitGrid grid;
    int minX = kEmpty;
    int minY = kEmpty;
    int maxX = -kEmpty;
    int maxY = -kEmpty;
    int padding = 1;

    RasterAtlas(std::uint32_t width, std::uint32_t height) { grid.resize(width, height); }

    bool empty() const { return minX == kEmpty; }
    // Whether mask fits with its cell (0, 0) on (x, y); a mask must leave at
    // least one free column to its right and one free row below it.
    bool fits(std::uint32_t x, std::uint32_t y, const BitGrid& mask) const;
    // The same test on the runs of mask. The run at hint is tested first, and
    // hint moves to the run that met a set cell: neighbouring positions
    // mostly fail on the same run. When the mask does not fit, next is the
    // first column above x at which it may: every column before it puts the
    // met run on the same set cell (the atlas width when no later column of
    // this row can fit).
    bool fits(std::uint32_t x, std::uint32_t y, const BitGrid& mask, const MaskRuns& set, std::size_t& hint,
              std::uint32_t& next) const;
    // Stamps mask grown by the padding with the grown corner at (x, y); the
    // chart's own cells land at (x + padding, y + padding).
    void stamp(int x, int y, const BitGrid& mask);
    // Growth of the used box's area when the rectangle is added.
    int growth(int x, int y, int w, int h) const {
        if (empty()) return w * h;
        const int grown = (std::max(maxY, y + h - 1) - std::min(minY, y) + 1) *
                          (std::max(maxX, x + w - 1) - std::min(minX, x) + 1);
        const int value = grown - (maxY - minY + 1) * (maxX - minX + 1);
        return value < 0 ? 0 : value;
    }
    // Doubles both sides; the old cells keep their coordinates.
    void enlarge();
};

} // namespace tsn
