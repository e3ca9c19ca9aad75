/*
 * Decides whether a mask can avoid the occupied cells at any position of a 16 x 16 block, using
 * one-bit copies of atlas and mask. For each row of positions it gathers, run by run, the columns
 * where the mask hits something, and it rules the block out only if every row is hit throughout.
 * Wherever the test cannot be made the answer is true, which costs search time but loses no
 * candidate.
 */
#include "atlas/PyramidBlockFilter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tsn {

bool PyramidBlockFilter::applies(const CellPyramid& pyramid) {
    if (pyramid.top() < kLevel) return false;
    for (int k = 1; k <= kLevel; ++k) {
        const std::size_t level = static_cast<std::size_t>(k);
        // The shift undoes the halvings, so any rounding shows up: a width of 48 passes at level 4
        // with 3 cells, while 40 is no multiple of 16 and fails.
        if (pyramid.widths[0] != pyramid.widths[level] << k || pyramid.heights[0] != pyramid.heights[level] << k) {
            return false;
        }
    }
    return true;
}

bool PyramidBlockFilter::mayHoldCandidate(int ax, int ay) const {
    const int width = static_cast<int>(occupied->width), height = static_cast<int>(occupied->height);
    // Rows past the atlas are not read; cells past its right end read as
    // free, which can only keep a block.
    if (w > 64 - kSide || ax < 0 || ay < 0 || ax >= width || ay + kSide + h - 1 > height) return true;
    // One bit per column offset dx. The 64 cells loaded for a run cover the whole block: a run of
    // 48 cells at dx = 15 ends at bit 62.
    const std::uint64_t block = (std::uint64_t{1} << kSide) - 1;
    for (int py = ay; py < ay + kSide; ++py) {
        std::uint64_t met = 0;
        for (const MaskRuns::Run& run : runs->runs) {
            const std::uint64_t* row =
                &occupied->words[static_cast<std::size_t>(py + static_cast<int>(run.row)) * occupied->wordsPerRow];
            const std::uint32_t offset = static_cast<std::uint32_t>(ax) + run.first;
            const std::uint32_t word = offset / 64, shift = offset % 64;
            std::uint64_t cells = word < occupied->wordsPerRow ? row[word] >> shift : 0;
            // A shift by 64 is undefined, so an aligned offset must not read the second word.
            if (shift != 0 && word + 1 < occupied->wordsPerRow) cells |= row[word + 1] << (64 - shift);
            // Bit dx of met: the run meets a set cell with the block's
            // position dx; the run is at most 64 - kSide cells long.
            const std::uint32_t length = run.last - run.first + 1;
            std::uint32_t span = 1;
            // Doubling spreads the hits in few steps: for length 5 the span grows 1, 2, 4, and a
            // last shift by 1 covers the fifth cell.
            while (2 * span <= length) {
                cells |= cells >> span;
                span *= 2;
            }
            if (span < length) cells |= cells >> (length - span);
            met |= cells;
            // Further runs can only add hits, so a full row of the block is settled.
            if ((met & block) == block) break;
        }
        // A single position without a hit is enough to keep the block.
        if ((met & block) != block) return true;
    }
    return false;
}

void occupiedBits(const CellPyramid& pyramid, BitGrid& bits) {
    bits.resize(static_cast<std::uint32_t>(pyramid.widths[0]), static_cast<std::uint32_t>(pyramid.heights[0]));
    const std::vector<int>& cells = pyramid.levels[0];
    const std::size_t width = static_cast<std::size_t>(pyramid.widths[0]);
    for (int y = 0; y < pyramid.heights[0]; ++y) {
        for (int x = 0; x < pyramid.widths[0]; ++x) {
            if (cells[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * width] != CellPyramid::kFree) {
                bits.set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            }
        }
    }
}

void maskBits(const std::vector<int>& cells, int w, int h, BitGrid& bits) {
    // Negative sizes become 0 before the unsigned cast, which would otherwise turn them into huge
    // ones; the loops then do not run.
    bits.resize(static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0)));
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            if (cells[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(w)] !=
                CellPyramid::kFree) {
                bits.set(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
            }
        }
    }
}

} // namespace tsn
