#pragma once
// One-bit rasters of the fast packer. Rows are 64-bit words, least
// significant bit first; bits past the width of a row are always clear.
// RasterAtlas is the grid being filled: it also tracks the box of cells used
// so far and the padding kept round every chart.
#include <climits>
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
    // Stamps mask grown by the padding with the grown corner at (x, y); the
    // chart's own cells land at (x + padding, y + padding).
    void stamp(int x, int y, const BitGrid& mask);
    // Growth of the used box's area when the rectangle is added.
    int growth(int x, int y, int w, int h) const;
    // Doubles both sides; the old cells keep their coordinates.
    void enlarge();
};

} // namespace tsn
