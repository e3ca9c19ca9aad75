/*
 * Finds the columns of an atlas row where a mask fits, 64 columns at a time. The constructor
 * prepares the allowed columns and the mask's runs; row narrows those columns with one eroded
 * atlas row per run, and nextFit scans the result, so it must follow the row call it is meant for.
 * Eroded rows are kept between calls, which is correct only while the atlas cells stay unchanged.
 * Atlas and mask are held by reference and must outlive the object.
 */
#include "atlas/RowFits.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace tsn {
namespace {

// The 64 bits of a row of count words from bit offset on; bits past the end
// read as clear.
std::uint64_t wordAt(const std::uint64_t* words, std::size_t count, std::uint32_t offset) {
    const std::size_t word = offset / 64, shift = offset % 64;
    if (word >= count) return 0;
    std::uint64_t value = words[word] >> shift;
    // Offset 70 takes word 1 from bit 6 on and fills the top with the 6 low bits of word 2. An
    // aligned offset skips this, since shifting by 64 is undefined.
    if (shift != 0 && word + 1 < count) value |= words[word + 1] << (64 - shift);
    return value;
}

// bits &= bits shifted towards lower columns by k.
void andShifted(std::vector<std::uint64_t>& bits, std::vector<std::uint64_t>& scratch, std::uint32_t k) {
    scratch = bits;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        // Bits from past the end read as clear, so no free stretch can extend beyond the row's
        // last word.
        bits[i] &= wordAt(scratch.data(), scratch.size(), static_cast<std::uint32_t>(64 * i) + k);
    }
}

} // namespace

RowFits::RowFits(const RasterAtlas& atlas, const BitGrid& mask, const MaskRuns& set, std::size_t keptWords)
    : atlas_(atlas), mask_(mask), maxKeptWords_(keptWords) {
    const std::uint32_t words = atlas.grid.wordsPerRow;
    valid_.assign(words, 0);
    fits_.assign(words, 0);
    // Columns c with c + mask width < atlas width.
    if (mask.width < atlas.grid.width) {
        // For an atlas width of 100 and a mask width of 30 this allows columns 0 to 69: all of
        // word 0 and 6 bits of word 1. A mask that is not narrower than the atlas leaves no column
        // at all.
        const std::uint32_t count = atlas.grid.width - mask.width;
        for (std::uint32_t i = 0; i < words; ++i) {
            const std::uint32_t from = 64 * i;
            if (from >= count) break;
            const std::uint32_t bits = std::min<std::uint32_t>(64, count - from);
            valid_[i] = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
        }
    }
    for (const MaskRuns::Run& run : set.runs) {
        const std::uint32_t length = run.last - run.first + 1;
        // Runs of equal length share one index and so the same eroded rows.
        auto found = std::find(lengths_.begin(), lengths_.end(), length);
        const std::size_t index = static_cast<std::size_t>(found - lengths_.begin());
        if (found == lengths_.end()) lengths_.push_back(length);
        runs_.push_back({run.row, run.first, index});
    }
    std::stable_sort(runs_.begin(), runs_.end(),
                     [&](const Run& a, const Run& b) { return lengths_[a.lengthIndex] > lengths_[b.lengthIndex]; });
    eroded_.resize(lengths_.size());
    made_.resize(lengths_.size());
}

const std::uint64_t* RowFits::eroded(std::size_t lengthIndex, std::uint32_t y) {
    const std::size_t words = atlas_.grid.wordsPerRow;
    std::unique_ptr<std::uint64_t[]>& table = eroded_[lengthIndex];
    std::vector<char>& made = made_[lengthIndex];
    const std::size_t tableWords = words * atlas_.grid.height;
    // A table is made only if the whole of it fits the budget. The kept total never shrinks, so a
    // length refused once is refused from then on.
    if (!table && keptWords_ + tableWords <= maxKeptWords_) {
        // Rows are written before they are read: made tells which.
        table = std::make_unique_for_overwrite<std::uint64_t[]>(tableWords);
        made.assign(atlas_.grid.height, 0);
        keptWords_ += tableWords;
    }
    const bool kept = table != nullptr;
    if (kept && made[y]) return &table[y * words];
    // Without a table the result stays in this shared buffer and lasts only until the next call;
    // row is done with it by then.
    std::vector<std::uint64_t>& out = uncached_;
    out.resize(words);
    const std::uint64_t* row = &atlas_.grid.words[static_cast<std::size_t>(y) * words];
    // Bits past the atlas width may come out as free here, but valid_ keeps every run inside the
    // width.
    for (std::size_t i = 0; i < words; ++i) out[i] = ~row[i];
    // Bit c ends set when cells c to c + length - 1 are all clear.
    const std::uint32_t length = lengths_[lengthIndex];
    std::uint32_t span = 1;
    // For length 6 the span grows 1, 2, 4, and a last shift by 2 joins the stretches 0 to 3 and 2
    // to 5.
    while (2 * span <= length) {
        andShifted(out, scratch_, span);
        span *= 2;
    }
    if (span < length) andShifted(out, scratch_, length - span);
    if (!kept) return out.data();
    std::copy(out.begin(), out.end(), &table[y * words]);
    made[y] = 1;
    return &table[y * words];
}

const std::vector<std::uint64_t>& RowFits::row(std::uint32_t y) {
    const std::size_t words = fits_.size();
    // The bound is strict, as for the columns: with height 100 and a mask of 30 rows, y = 69 is
    // the last row tried. The 64-bit sum cannot wrap.
    if (static_cast<std::uint64_t>(y) + mask_.height >= atlas_.grid.height) {
        std::fill(fits_.begin(), fits_.end(), 0);
        return fits_;
    }
    fits_ = valid_;
    for (const Run& run : runs_) {
        const std::uint64_t* free = eroded(run.lengthIndex, y + run.row);
        std::uint64_t any = 0;
        for (std::size_t i = 0; i < words; ++i) {
            if (fits_[i] == 0) continue;
            // Bit c survives only if the run's cells, starting at column c + run.first, are free.
            fits_[i] &= wordAt(free, words, static_cast<std::uint32_t>(64 * i) + run.first);
            any |= fits_[i];
        }
        // Later runs can only remove columns, so the remaining rows need no erosion.
        if (any == 0) break;
    }
    return fits_;
}

std::uint32_t RowFits::nextFit(std::uint32_t c) const {
    // The result always exceeds c, even when c is already past the width, so a caller stepping
    // through columns cannot get stuck.
    const std::uint32_t none = std::max(atlas_.grid.width, c + 1);
    std::size_t word = c / 64;
    if (word >= fits_.size()) return none;
    // Clears the columns before c in the first word; later words count in full.
    std::uint64_t bits = fits_[word] & (~std::uint64_t{0} << (c % 64));
    while (bits == 0) {
        if (++word >= fits_.size()) return none;
        bits = fits_[word];
    }
    return static_cast<std::uint32_t>(64 * word + std::countr_zero(bits));
}

} // namespace tsn
