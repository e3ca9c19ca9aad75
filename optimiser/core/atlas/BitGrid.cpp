/*
 * Tests masks against the packer's one-bit atlas by whole 64-bit words and stamps them into it.
 * Both fits overloads answer the same question, but the second works on a MaskRuns built from the
 * same mask and also reports how far the search can move on. Stamping grows the mask by the
 * padding in a scratch grid, ORs the result into the atlas and widens the used box. The bits past
 * a row's width must stay clear throughout, because countSet, fits and enlarge read whole words
 * without masking them.
 */
#include "atlas/BitGrid.h"

#include <algorithm>
#include <bit>

namespace tsn {
namespace {

// The 64 atlas cells from offset on in one row, as one word; cells past the
// row's end read as clear.
std::uint64_t atlasWord(const std::uint64_t* row, std::uint32_t wordsPerRow, std::uint32_t offset) {
    const std::uint32_t word = offset / 64, shift = offset % 64;
    std::uint64_t value = row[word] >> shift;
    // The missing top bits come from the next word: offset 70 gives word 1 and shift 6, so 58 bits
    // come from row[1] and 6 from row[2] moved up by 58. A shift of 0 has to skip this, since
    // shifting a 64-bit value by 64 is undefined.
    if (shift != 0 && word + 1 < wordsPerRow) value |= row[word + 1] << (64 - shift);
    return value;
}

// The highest set cell in [a, b] of one row, or -1.
std::int64_t lastSetCell(const std::uint64_t* row, std::uint32_t a, std::uint32_t b) {
    const std::uint32_t first = a / 64, last = b / 64;
    // Words are visited from the top down, so the first non-zero one holds the answer. Testing
    // before the decrement ends the loop correctly even when first is 0 and w is unsigned.
    for (std::uint32_t w = last + 1; w-- > first;) {
        std::uint64_t bits = row[w];
        // Cells above b are cut off, except when b ends its word, where the shift would reach 64.
        // For a = 10 and b = 70, word 1 keeps bits 0 to 6 and word 0 keeps bits 10 to 63.
        if (w == last && b % 64 != 63) bits &= (std::uint64_t{1} << (b % 64 + 1)) - 1;
        if (w == first) bits &= ~std::uint64_t{0} << (a % 64);
        if (bits != 0) return 64 * static_cast<std::int64_t>(w) + 63 - std::countl_zero(bits);
    }
    return -1;
}

} // namespace

void BitGrid::resize(std::uint32_t newWidth, std::uint32_t newHeight) {
    width = newWidth;
    height = newHeight;
    // The rounding up is done in 64 bits so that a width near the 32-bit limit cannot wrap; 65
    // cells take 2 words.
    wordsPerRow = static_cast<std::uint32_t>((static_cast<std::uint64_t>(newWidth) + 63) / 64);
    words.assign(static_cast<std::size_t>(wordsPerRow) * newHeight, 0);
}

void BitGrid::dilate(int passes) {
    if (width == 0 || height == 0) return;
    // A width of 70 uses the low 6 bits of its last word. A multiple of 64 needs its own case,
    // because the shift form would give 0 there and wipe the last word.
    const std::uint64_t lastMask =
        width % 64 == 0 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (width % 64)) - 1);
    for (int pass = 0; pass < passes; ++pass) {
        const std::vector<std::uint64_t> before = words;
        // Horizontal growth of every row, then the vertical OR of three rows.
        std::vector<std::uint64_t> horizontal(words.size());
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint64_t* row = &before[static_cast<std::size_t>(y) * wordsPerRow];
            for (std::uint32_t w = 0; w < wordsPerRow; ++w) {
                std::uint64_t value = row[w] | (row[w] << 1) | (row[w] >> 1);
                // The shifts above drop the neighbour across a word border, so bit 63 of the
                // previous word and bit 0 of the next are carried in here.
                if (w > 0) value |= row[w - 1] >> 63;
                if (w + 1 < wordsPerRow) value |= row[w + 1] << 63;
                if (w + 1 == wordsPerRow) value &= lastMask;
                horizontal[static_cast<std::size_t>(y) * wordsPerRow + w] = value;
            }
        }
        // ORing rows that are already widened is what reaches the diagonal neighbours. Reading
        // horizontal while writing words keeps a cell from spreading more than one row in a pass.
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t w = 0; w < wordsPerRow; ++w) {
                std::uint64_t value = horizontal[static_cast<std::size_t>(y) * wordsPerRow + w];
                if (y > 0) value |= horizontal[static_cast<std::size_t>(y - 1) * wordsPerRow + w];
                if (y + 1 < height) value |= horizontal[static_cast<std::size_t>(y + 1) * wordsPerRow + w];
                words[static_cast<std::size_t>(y) * wordsPerRow + w] = value;
            }
        }
    }
}

void BitGrid::blit(int x, int y, const BitGrid& source) {
    for (std::uint32_t j = 0; j < source.height; ++j) {
        const std::int64_t ty = static_cast<std::int64_t>(y) + j;
        if (ty < 0 || ty >= height) continue;
        for (std::uint32_t w = 0; w < source.wordsPerRow; ++w) {
            std::uint64_t bits = source.words[static_cast<std::size_t>(j) * source.wordsPerRow + w];
            while (bits != 0) {
                const int bit = std::countr_zero(bits);
                // Clears the lowest set bit, so the loop runs once per set cell and an empty word
                // costs one test.
                bits &= bits - 1;
                const std::int64_t tx = static_cast<std::int64_t>(x) + 64 * static_cast<std::int64_t>(w) + bit;
                if (tx < 0 || tx >= width) continue;
                set(static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty));
            }
        }
    }
}

std::uint64_t BitGrid::countSet() const {
    std::uint64_t count = 0;
    for (std::uint64_t w : words) count += static_cast<std::uint64_t>(std::popcount(w));
    return count;
}

// A row with cells 2, 3, 4 and 7 set gives the runs {j, 2, 4} and {j, 7, 7}; an empty mask gives
// none.
MaskRuns::MaskRuns(const BitGrid& mask) {
    for (std::uint32_t j = 0; j < mask.height; ++j) {
        std::uint32_t i = 0;
        while (i < mask.width) {
            if (!mask.cell(i, j)) {
                ++i;
                continue;
            }
            const std::uint32_t first = i;
            while (i < mask.width && mask.cell(i, j)) ++i;
            runs.push_back({j, first, i - 1});
        }
    }
}

bool RasterAtlas::fits(std::uint32_t x, std::uint32_t y, const BitGrid& mask) const {
    if (x + mask.width >= grid.width || y + mask.height >= grid.height) return false;
    // Bits past a mask row's width are clear, so whole mask words compare
    // against the atlas cells under them.
    for (std::uint32_t j = 0; j < mask.height; ++j) {
        const std::uint64_t* maskRow = &mask.words[static_cast<std::size_t>(j) * mask.wordsPerRow];
        const std::uint64_t* atlasRow = &grid.words[static_cast<std::size_t>(y + j) * grid.wordsPerRow];
        for (std::uint32_t k = 0; k < mask.wordsPerRow; ++k) {
            // The bounds test above keeps x + 64 * k inside the atlas row, as atlasWord needs,
            // because 64 * k is less than the mask's width.
            if (maskRow[k] != 0 && (maskRow[k] & atlasWord(atlasRow, grid.wordsPerRow, x + 64 * k)) != 0) return false;
        }
    }
    return true;
}

bool RasterAtlas::fits(std::uint32_t x, std::uint32_t y, const BitGrid& mask, const MaskRuns& set,
                       std::size_t& hint, std::uint32_t& next) const {
    if (x + mask.width >= grid.width || y + mask.height >= grid.height) {
        next = grid.width;
        return false;
    }
    const std::size_t count = set.runs.size();
    if (count == 0) return true;
    // A hint left over from a mask with more runs is reset instead of indexing past the end.
    if (hint >= count) hint = 0;
    // A met cell c stays under the run for every x up to c - first.
    auto meets = [&](const MaskRuns::Run& run) {
        const std::uint64_t* atlasRow = &grid.words[static_cast<std::size_t>(y + run.row) * grid.wordsPerRow];
        // The highest met cell gives the longest jump. With x = 10 and a run over columns 2 to 5,
        // atlas cells 12 to 15 are searched; if 14 is the highest set, next becomes 14 - 2 + 1 =
        // 13, where the run starts just past it.
        const std::int64_t cell = lastSetCell(atlasRow, x + run.first, x + run.last);
        if (cell < 0) return false;
        next = static_cast<std::uint32_t>(cell - run.first + 1);
        return true;
    };
    if (meets(set.runs[hint])) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != hint && meets(set.runs[i])) {
            hint = i;
            return false;
        }
    }
    return true;
}

void RasterAtlas::stamp(int x, int y, const BitGrid& mask) {
    const int pad = std::max(padding, 0);
    BitGrid grown;
    // The margin on each side gives dilate room to spread without being clipped: a 4 x 3 mask with
    // padding 1 becomes 6 x 5.
    grown.resize(mask.width + 2 * static_cast<std::uint32_t>(pad), mask.height + 2 * static_cast<std::uint32_t>(pad));
    grown.blit(pad, pad, mask);
    grown.dilate(pad);
    grid.blit(x, y, grown);
    const int right = x + static_cast<int>(grown.width) - 1;
    const int bottom = y + static_cast<int>(grown.height) - 1;
    // The box takes in the whole grown rectangle, with its unset cells, and its maxima are
    // inclusive.
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, right);
    maxY = std::max(maxY, bottom);
}

void RasterAtlas::enlarge() {
    BitGrid larger;
    larger.resize(grid.width * 2, grid.height * 2);
    for (std::uint32_t y = 0; y < grid.height; ++y) {
        // Rows are copied one by one because the word stride changes: width 100 has 2 words a row,
        // width 200 has 4. Bits past the old width become real cells here, so they must have been
        // clear.
        std::copy_n(&grid.words[static_cast<std::size_t>(y) * grid.wordsPerRow], grid.wordsPerRow,
                    &larger.words[static_cast<std::size_t>(y) * larger.wordsPerRow]);
    }
    grid = std::move(larger);
}

} // namespace tsn
