/*
 * Builds the chain of halved images below a source view. buildMipChain first brings the view to
 * power-of-two sides where it has others, then walks down the levels, each made from the pixels of
 * the one before, so the order of the levels is fixed. It tries the fastest route first: two RGBA8
 * levels in one pass, then one level by direct 2 x 2 averaging, and last a bilinear sample for
 * every texel. The fast routes return false before writing a pixel when they can't handle the
 * input, so the next route starts afresh.
 */
#include "image/MipChain.h"

#include "image/ByteRowHalving.h"
#include "image/TexelAccess.h"

#include "base/ParallelWork.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace tsn {
namespace {

// Small levels are halved on few threads: the pool costs more than the work.
constexpr std::uint64_t kTexelsPerThread = 16384;

// Counts the halvings until 1 is left: 5 goes to 2, then 1, and gives 2. Both 0 and 1 give 0.
std::uint64_t floorLog2(std::uint64_t n) {
    std::uint64_t log = 0;
    while (n > 1) {
        n >>= 1;
        ++log;
    }
    return log;
}

std::uint64_t levelBytes(const TextureView& view) {
    return view.width * view.height * bytesPerTexel(view.format);
}

// Truncates instead of rounding: 0.5 scales to 127.5 and is stored as 127. The negated test also
// sends NaN to 0, since converting NaN or an out-of-range double to an integer is undefined.
std::uint8_t encodeChannel(double channel) {
    const double scaled = channel * 255.0;
    if (!(scaled > 0.0)) return 0;
    if (scaled >= 255.0) return 255;
    return std::uint8_t(scaled);
}

// A level halved from a power-of-two source whose texel centres need no
// wrapping: the bilinear sample at each level texel's centre reads the 2 x 2
// block below it with weights 0.5 (0 and 1 along a side of one texel). The
// same arithmetic as the bilinear sampler on the stored values, without the
// per-tap address work, so the bytes come out identical.
struct ByteValues {
    // Indexed by the stored byte, so the inner loop looks a value up instead of dividing.
    double value[256];
    ByteValues() {
        for (int b = 0; b < 256; ++b) value[b] = b / 255.0;
    }
};

// Expects a target with half the source's sides (1 where the source has 1) and direct rows.
// halveDirectly checks the power-of-two sides and the row order; the halved sizes come from
// buildMipChain.
template <typename T, int Channels>
void halveLevel(const TextureView& source, const TextureView& target) {
    // Built before the parallel region starts and only read inside it, so the threads can share
    // it.
    static const ByteValues bytes;
    const auto* in = static_cast<const T*>(source.data);
    auto* out = static_cast<T*>(target.data);
    const std::uint64_t sw = source.width, sh = source.height;
    // A side of one texel has no second tap: weight 0 together with equal indices below reads the
    // same texel twice and keeps its value.
    const double fx = sw == 1 ? 0.0 : 0.5, fy = sh == 1 ? 0.0 : 0.5;
    const auto width = std::int64_t(target.width);
    const auto height = std::int64_t(target.height);
#pragma omp parallel for schedule(static) num_threads(parallelThreads(target.width * target.height, kTexelsPerThread))
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint64_t y0 = sh == 1 ? 0 : 2 * std::uint64_t(row), y1 = sh == 1 ? 0 : y0 + 1;
        // Bottom-up sources are read from the far end: with 8 rows, level row 0 takes stored rows
        // 7 and 6. The level itself is written top row first.
        const std::uint64_t r0 = source.directRows ? y0 : sh - 1 - y0;
        const std::uint64_t r1 = source.directRows ? y1 : sh - 1 - y1;
        if constexpr (std::is_same_v<T, std::uint8_t> && Channels == 4) {
            // The row routine is given no weights, so a source with a side of one texel has to
            // take the general loop below.
            if (sw > 1 && sh > 1) {
                halveRGBA8Row(in + r0 * sw * 4, in + r1 * sw * 4, out + std::uint64_t(row) * target.width * 4, width);
                continue;
            }
        }
        for (std::int64_t col = 0; col < width; ++col) {
            const std::uint64_t x0 = sw == 1 ? 0 : 2 * std::uint64_t(col), x1 = sw == 1 ? 0 : x0 + 1;
            const T* t00 = in + (r0 * sw + x0) * Channels;
            const T* t10 = in + (r0 * sw + x1) * Channels;
            const T* t01 = in + (r1 * sw + x0) * Channels;
            const T* t11 = in + (r1 * sw + x1) * Channels;
            T* o = out + (std::uint64_t(row) * target.width + std::uint64_t(col)) * Channels;
            for (int c = 0; c < Channels; ++c) {
                double a00, a10, a01, a11;
                if constexpr (std::is_same_v<T, float>) {
                    a00 = t00[c], a10 = t10[c], a01 = t01[c], a11 = t11[c];
                } else {
                    a00 = bytes.value[t00[c]], a10 = bytes.value[t10[c]];
                    a01 = bytes.value[t01[c]], a11 = bytes.value[t11[c]];
                }
                // Blends along x, then along y. Bytes 0, 0, 0 and 255 give 0.25, which
                // encodeChannel turns from 63.75 into 63.
                const double v = (a00 * (1.0 - fx) + a10 * fx) * (1.0 - fy) + (a01 * (1.0 - fx) + a11 * fx) * fy;
                if constexpr (std::is_same_v<T, float>) {
                    o[c] = float(v);
                } else {
                    o[c] = encodeChannel(v);
                }
            }
        }
    }
}

// Other wrap modes, sides that aren't powers of two and unlisted formats return false with target
// untouched; fillFrom then samples texel by texel.
bool halveDirectly(const TextureView& source, const TextureView& target) {
    const bool plainWrap = (source.wrapS == WrapRepeat || source.wrapS == WrapClamp) &&
                           (source.wrapT == WrapRepeat || source.wrapT == WrapClamp);
    if (!plainWrap || !isPowerOfTwo(source.width) || !isPowerOfTwo(source.height) || !target.directRows) return false;
    switch (source.format) {
    case R8: halveLevel<std::uint8_t, 1>(source, target); return true;
    case R32F: halveLevel<float, 1>(source, target); return true;
    case RGB8: halveLevel<std::uint8_t, 3>(source, target); return true;
    case RGBA8: halveLevel<std::uint8_t, 4>(source, target); return true;
    case RGB32F: halveLevel<float, 3>(source, target); return true;
    case RGBA32F: halveLevel<float, 4>(source, target); return true;
    default: return false;
    }
}

// Two RGBA8 levels in one pass over the source: each row of the second
// level is halved from the two rows of the first just made, while they are
// still cached. The same row halving as level by level, so the same bytes.
// False when the source is not a plain power-of-two RGBA8 image of sides of
// four or more.
bool halveTwice(const TextureView& source, const TextureView& first, const TextureView& second) {
    const bool plainWrap = (source.wrapS == WrapRepeat || source.wrapS == WrapClamp) &&
                           (source.wrapT == WrapRepeat || source.wrapT == WrapClamp);
    // Sides of at least 4 leave at least 2 after the first halving, so neither halving meets a
    // side of one texel.
    if (source.format != RGBA8 || !plainWrap || !isPowerOfTwo(source.width) || !isPowerOfTwo(source.height) ||
        source.width < 4 || source.height < 4 || !first.directRows || !second.directRows) {
        return false;
    }
    const auto* in = static_cast<const std::uint8_t*>(source.data);
    auto* mid = static_cast<std::uint8_t*>(first.data);
    auto* out = static_cast<std::uint8_t*>(second.data);
    const std::uint64_t sw = source.width, sh = source.height, fw = first.width;
    const auto height = std::int64_t(second.height);
#pragma omp parallel for schedule(static) num_threads(parallelThreads(first.width * first.height, kTexelsPerThread))
    // Each iteration owns its rows: row 1 reads source rows 4 to 7, writes rows 2 and 3 of the
    // first level and row 1 of the second. No two threads write the same row.
    for (std::int64_t row = 0; row < height; ++row) {
        for (std::uint64_t half = 0; half < 2; ++half) {
            const std::uint64_t y0 = 4 * std::uint64_t(row) + 2 * half, y1 = y0 + 1;
            const std::uint64_t r0 = source.directRows ? y0 : sh - 1 - y0;
            const std::uint64_t r1 = source.directRows ? y1 : sh - 1 - y1;
            halveRGBA8Row(in + r0 * sw * 4, in + r1 * sw * 4, mid + (2 * std::uint64_t(row) + half) * fw * 4,
                          std::int64_t(fw));
        }
        // Must follow the inner loop, which has just written the two rows read here.
        halveRGBA8Row(mid + 2 * std::uint64_t(row) * fw * 4, mid + (2 * std::uint64_t(row) + 1) * fw * 4,
                      out + std::uint64_t(row) * second.width * 4, std::int64_t(second.width));
    }
    return true;
}

// Every texel of target, row by row, the bilinear sample of source at its
// centre, stored with plain encoding.
void fillFrom(const TextureView& source, const TextureView& target) {
    if (halveDirectly(source, target)) return;
    const auto width = std::int64_t(target.width);
    const auto height = std::int64_t(target.height);
#pragma omp parallel for schedule(static) num_threads(parallelThreads(target.width * target.height, kTexelsPerThread))
    for (std::int64_t row = 0; row < height; ++row) {
        for (std::int64_t col = 0; col < width; ++col) {
            // The half-texel shift samples at texel centres: a level 4 texels wide is sampled at u
            // = 0.125, 0.375, 0.625 and 0.875.
            const Color c = sampleBilinear(source, (double(col) + 0.5) / double(width),
                                           (double(row) + 0.5) / double(height));
            storeTexel(c, std::uint64_t(col + row * width), target, false);
        }
    }
}

} // namespace

std::uint64_t nearestPowerOfTwo(std::uint64_t n) {
    if (n <= 1) return 1;
    constexpr std::uint64_t top = std::uint64_t(1) << 63;
    // Above this power the doubling below would shift the only bit out, leave upper at 0 and never
    // end.
    if (n >= top) return top;
    std::uint64_t upper = 1;
    while (upper < n) upper <<= 1;
    const std::uint64_t lower = upper >> 1;
    // For 5 the distances to 4 and 8 are 1 and 3, so 4 wins; for 6 both are 2 and the strict
    // comparison picks 8. A power of two is its own upper and is returned as is.
    return n - lower < upper - n ? lower : upper;
}

// n & (n - 1) clears the lowest set bit, so only a single-bit number leaves 0: 12 & 11 is 8. The
// first test is needed because 0 would pass as well.
bool isPowerOfTwo(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

// After resampling, the returned view points into storage, so storage must outlive it and must not
// be resized meanwhile. Format, wrap modes and row order are carried over from the view.
TextureView resampleToPowerOfTwo(const TextureView& view, std::vector<std::uint8_t>& storage) {
    if (view.width == 0 || view.height == 0 || (isPowerOfTwo(view.width) && isPowerOfTwo(view.height))) {
        return view;
    }
    TextureView source = view;
    // The loop below passes plain image coordinates, so the view's own UV transform must not be
    // applied to them.
    source.uvMatrix[0] = 1.0;
    source.uvMatrix[1] = 0.0;
    source.uvMatrix[2] = 0.0;
    source.uvMatrix[3] = 1.0;
    source.uvOffset[0] = 0.0;
    source.uvOffset[1] = 0.0;
    TextureView result = source;
    result.width = nearestPowerOfTwo(view.width);
    result.height = nearestPowerOfTwo(view.height);
    storage.assign(levelBytes(result), 0);
    result.data = storage.data();
    for (std::uint64_t row = 0; row < result.height; ++row) {
        for (std::uint64_t col = 0; col < result.width; ++col) {
            const Color c = sampleBilinear(source, (double(col) + 0.5) / double(result.width),
                                           (double(row) + 0.5) / double(result.height));
            storeTexel(c, col + row * result.width, result, false);
        }
    }
    return result;
}

void buildMipChain(const TextureView& view, MipChain& chain) {
    if (bytesPerTexel(view.format) == 0 || view.width == 0 || view.height == 0 || !view.data) return;
    // The longer side decides, and it is the original size that counts: 5 x 3 gives max(2, 1) = 2
    // levels, made from a 4 x 4 resampling as 2 x 2 and 1 x 1.
    const std::uint64_t levels = std::max(floorLog2(view.width), floorLog2(view.height));
    if (levels == 0) return;
    // Sized once, before any level is made: the views below hold pointers into the entries, which
    // stay put from here on.
    chain.resize(levels);

    TextureView plain = view;
    plain.uvMatrix[0] = 1.0;
    plain.uvMatrix[1] = 0.0;
    plain.uvMatrix[2] = 0.0;
    plain.uvMatrix[3] = 1.0;
    plain.uvOffset[0] = 0.0;
    plain.uvOffset[1] = 0.0;
    // Declared outside the loop because source may point into it while the first levels are made.
    std::vector<std::uint8_t> resampled;
    TextureView source = resampleToPowerOfTwo(plain, resampled);
    // Sizes the buffer of level k and returns a view of it, with the pixels still to be written.
    // The shorter side stops at 1, so 8 x 2 continues as 4 x 1, 2 x 1 and 1 x 1.
    const auto halved = [&chain](const TextureView& above, std::uint64_t k) {
        TextureView level = above;
        // Set for every level, whatever the row order of the image above; both fast routes refuse
        // a target without it.
        level.directRows = 1;
        level.width = std::max<std::uint64_t>(1, above.width >> 1);
        level.height = std::max<std::uint64_t>(1, above.height >> 1);
        MipLevel& buffer = chain[k - 1];
        buffer.resize(levelBytes(level));
        level.data = buffer.data();
        return level;
    };
    for (std::uint64_t k = 1; k <= levels; ++k) {
        const TextureView level = halved(source, k);
        if (k < levels) {
            // If halveTwice refuses, this buffer is simply sized again to the same length in the
            // next round.
            const TextureView next = halved(level, k + 1);
            if (halveTwice(source, level, next)) {
                source = next;
                // Together with the loop's own increment this moves on by the two levels just
                // written.
                ++k;
                continue;
            }
        }
        fillFrom(source, level);
        source = level;
    }
}

} // namespace tsn
