#pragma once
// All the columns of one atlas row at which a mask fits, found a word of
// columns at a time: for every run of set mask cells, the atlas row under it
// is eroded to the columns that start a free stretch as long as the run, and
// the runs' columns are intersected. The eroded rows are kept per run length
// and reused for the later rows of one search, whose runs fall on the same
// atlas rows.
#include "atlas/BitGrid.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tsn {

class RowFits {
public:
    // Words of eroded rows kept at most; rows of further run lengths are
    // eroded again whenever they are needed (large masks have many lengths).
    static constexpr std::size_t kKeptWords = std::size_t{1} << 20;

    RowFits(const RasterAtlas& atlas, const BitGrid& mask, const MaskRuns& set, std::size_t keptWords = kKeptWords);

    // Bit c of the row (wordsPerRow words) is set when the mask fits with its
    // cell (0, 0) on (c, y), as RasterAtlas::fits tells it.
    const std::vector<std::uint64_t>& row(std::uint32_t y);
    // The first set column at or after c of the last row made; when there is
    // none, a column past c and past the atlas width.
    std::uint32_t nextFit(std::uint32_t c) const;

private:
    const std::uint64_t* eroded(std::size_t lengthIndex, std::uint32_t y);

    const RasterAtlas& atlas_;
    const BitGrid& mask_;
    struct Run {
        std::uint32_t row;
        std::uint32_t first;
        std::size_t lengthIndex;
    };
    std::vector<Run> runs_;              // longest first: they rule out most columns
    std::vector<std::uint32_t> lengths_; // distinct run lengths
    std::vector<std::uint64_t> valid_;   // columns at which the mask stays inside
    std::vector<std::uint64_t> fits_;
    // Eroded atlas rows by length index, all rows of a length in one table
    // made when the length is first used, each row on first use.
    std::vector<std::unique_ptr<std::uint64_t[]>> eroded_;
    std::vector<std::vector<char>> made_;
    std::size_t keptWords_ = 0;
    std::size_t maxKeptWords_;
    std::vector<std::uint64_t> uncached_;
    std::vector<std::uint64_t> scratch_;
};

} // namespace tsn
