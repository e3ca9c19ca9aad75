#include "atlas/BitGrid.h"

#include <algorithm>
#include <bit>

namespace tsn {
namespace {

// The bits [offset, offset + count) of a row read as one number, count <= 64.
std::uint64_t readBits(const std::uint64_t* row, std::uint32_t offset, std::uint32_t count) {
    const std::uint32_t word = offset / 64, shift = offset % 64;
    std::uint64_t value = row[word] >> shift;
    const std::uint64_t mask = count >= 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1);
    return value & mask;
}

} // namespace

void BitGrid::resize(std::uint32_t newWidth, std::uint32_t newHeight) {
    width = newWidth;
    height = newHeight;
    wordsPerRow = static_cast<std::uint32_t>((static_cast<std::uint64_t>(newWidth) + 63) / 64);
    words.assign(static_cast<std::size_t>(wordsPerRow) * newHeight, 0);
}

void BitGrid::dilate(int passes) {
    if (width == 0 || height == 0) return;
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
                if (w > 0) value |= row[w - 1] >> 63;
                if (w + 1 < wordsPerRow) value |= row[w + 1] << 63;
                if (w + 1 == wordsPerRow) value &= lastMask;
                horizontal[static_cast<std::size_t>(y) * wordsPerRow + w] = value;
            }
        }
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

bool RasterAtlas::fits(std::uint32_t x, std::uint32_t y, const BitGrid& mask) const {
    if (x + mask.width >= grid.width || y + mask.height >= grid.height) return false;
    if (mask.width == 0 || mask.height == 0) return true;
    for (std::uint32_t j = 0; j < mask.height; ++j) {
        const std::uint64_t* maskRow = &mask.words[static_cast<std::size_t>(j) * mask.wordsPerRow];
        const std::uint64_t* atlasRow = &grid.words[static_cast<std::size_t>(y + j) * grid.wordsPerRow];
        // Chunks end where either the mask word or the shifted atlas word ends.
        std::uint32_t i = 0;
        while (i < mask.width) {
            const std::uint32_t maskOffset = i % 64;
            const std::uint32_t atlasOffset = (x + i) % 64;
            const std::uint32_t length = std::min(64 - std::max(maskOffset, atlasOffset), mask.width - i);
            if ((readBits(maskRow, i, length) & readBits(atlasRow, x + i, length)) != 0) return false;
            i += length;
        }
    }
    return true;
}

void RasterAtlas::stamp(int x, int y, const BitGrid& mask) {
    const int pad = std::max(padding, 0);
    BitGrid grown;
    grown.resize(mask.width + 2 * static_cast<std::uint32_t>(pad), mask.height + 2 * static_cast<std::uint32_t>(pad));
    grown.blit(pad, pad, mask);
    grown.dilate(pad);
    grid.blit(x, y, grown);
    const int right = x + static_cast<int>(grown.width) - 1;
    const int bottom = y + static_cast<int>(grown.height) - 1;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, right);
    maxY = std::max(maxY, bottom);
}

int RasterAtlas::growth(int x, int y, int w, int h) const {
    if (empty()) return w * h;
    const int grown = (std::max(maxY, y + h - 1) - std::min(minY, y) + 1) * (std::max(maxX, x + w - 1) - std::min(minX, x) + 1);
    const int value = grown - (maxY - minY + 1) * (maxX - minX + 1);
    return value < 0 ? 0 : value;
}

void RasterAtlas::enlarge() {
    BitGrid larger;
    larger.resize(grid.width * 2, grid.height * 2);
    for (std::uint32_t y = 0; y < grid.height; ++y) {
        std::copy_n(&grid.words[static_cast<std::size_t>(y) * grid.wordsPerRow], grid.wordsPerRow,
                    &larger.words[static_cast<std::size_t>(y) * larger.wordsPerRow]);
    }
    grid = std::move(larger);
}

} // namespace tsn
