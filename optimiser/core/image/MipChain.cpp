#include "image/MipChain.h"

#include "image/TexelAccess.h"

#include "base/ParallelWork.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tsn {
namespace {

// Small levels are halved on few threads: the pool costs more than the work.
constexpr std::uint64_t kTexelsPerThread = 16384;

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
    double value[256];
    ByteValues() {
        for (int b = 0; b < 256; ++b) value[b] = b / 255.0;
    }
};

#if defined(__SSE2__)
// Quarter values of the bytes: a / 4 with a = b / 255. With sides of two
// or more the bilinear blend above is ((a00 / 2 + a10 / 2) / 2 + (a01 / 2 +
// a11 / 2) / 2); halving is exact, so it equals (q00 + q10) + (q01 + q11)
// rounded at the same three sums, and the texel byte is trunc(255 x that),
// byte for byte the result of the general path.
struct QuarterByteValues {
    double value[256];
    QuarterByteValues() {
        for (int b = 0; b < 256; ++b) value[b] = (b / 255.0) * 0.25;
    }
};

// Level texels per chunk of a row: the chunk's exact-mean channels are
// listed and mended while its bytes are still in the nearest cache.
constexpr std::int64_t kChunkTexels = 256;

// For each 4-bit mask, the positions of its set bits in ascending order
// (the rest 0) and their count: a texel's channels to list.
struct SetBitLists {
    __m128i offsets[16];
    std::uint32_t counts[16];
    SetBitLists() {
        for (std::uint32_t bits = 0; bits < 16; ++bits) {
            alignas(16) std::uint32_t list[4] = {};
            std::uint32_t count = 0;
            for (std::uint32_t i = 0; i < 4; ++i) {
                if (bits & (1u << i)) list[count++] = i;
            }
            offsets[bits] = _mm_load_si128(reinterpret_cast<const __m128i*>(list));
            counts[bits] = count;
        }
    }
};

// The byte sums of horizontally adjacent texel pairs of four RGBA8 texels
// t0 ... t3: words 0 - 3 hold t0[c] + t1[c], words 4 - 7 t2[c] + t3[c].
inline __m128i pairSums(const std::uint8_t* texels) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels));
    const __m128i zero = _mm_setzero_si128();
    const __m128i even = _mm_shuffle_epi32(bytes, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i odd = _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_epi16(_mm_unpacklo_epi8(even, zero), _mm_unpacklo_epi8(odd, zero));
}

// One row of an RGBA8 level halved from two source rows. The blend above
// differs from the exact block mean s / 4 (s the sum of the four bytes) by
// a few units of the last place, far less than the quarter that separates
// s / 4 from a whole number when s is not a multiple of 4: there the byte
// is s / 4 truncated, taken from integer sums sixteen channels at a time.
// Where s is a multiple of 4 the rounding decides between s / 4 and one
// less, and those channels are listed and computed with the blend itself.
void halveRGBA8Row(const std::uint8_t* row0, const std::uint8_t* row1, std::uint8_t* out, std::int64_t width) {
    static const QuarterByteValues quarters;
    const double* q = quarters.value;
    static const SetBitLists lists;
    const __m128i three = _mm_set1_epi16(3), zero = _mm_setzero_si128();
    // Four spare entries: the lists are stored four at a time.
    std::uint32_t exact[4 * kChunkTexels + 4];
    for (std::int64_t begin = 0; begin < width; begin += kChunkTexels) {
        const std::int64_t end = std::min(width, begin + kChunkTexels);
        std::uint32_t count = 0;
        std::int64_t col = begin;
        for (; col + 4 <= end; col += 4) {
            const __m128i first = _mm_add_epi16(pairSums(row0 + 8 * col), pairSums(row1 + 8 * col));
            const __m128i second = _mm_add_epi16(pairSums(row0 + 8 * col + 16), pairSums(row1 + 8 * col + 16));
            const __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(first, 2), _mm_srli_epi16(second, 2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * col), bytes);
            const __m128i whole = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(first, three), zero),
                                                  _mm_cmpeq_epi16(_mm_and_si128(second, three), zero));
            const auto mask = std::uint32_t(_mm_movemask_epi8(whole));
            for (std::uint32_t part = 0; part < 4; ++part) {
                const std::uint32_t bits = (mask >> (4 * part)) & 15;
                const __m128i base = _mm_set1_epi32(int(4 * col + 4 * part));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(exact + count), _mm_add_epi32(base, lists.offsets[bits]));
                count += lists.counts[bits];
            }
        }
        for (; col < end; ++col) {
            for (std::uint32_t c = 0; c < 4; ++c) exact[count++] = std::uint32_t(4 * col) + c;
        }
        for (std::uint32_t j = 0; j < count; ++j) {
            const std::uint32_t byte = exact[j];
            const std::uint32_t s = 2 * (byte & ~3u) + (byte & 3u);
            const double v = ((q[row0[s]] + q[row0[s + 4]]) + (q[row1[s]] + q[row1[s + 4]])) * 255.0;
            out[byte] = std::uint8_t(v);
        }
    }
}
#endif

template <typename T, int Channels>
void halveLevel(const TextureView& source, const TextureView& target) {
    static const ByteValues bytes;
    const auto* in = static_cast<const T*>(source.data);
    auto* out = static_cast<T*>(target.data);
    const std::uint64_t sw = source.width, sh = source.height;
    const double fx = sw == 1 ? 0.0 : 0.5, fy = sh == 1 ? 0.0 : 0.5;
    const auto width = std::int64_t(target.width);
    const auto height = std::int64_t(target.height);
#pragma omp parallel for schedule(static) num_threads(parallelThreads(target.width * target.height, kTexelsPerThread))
    for (std::int64_t row = 0; row < height; ++row) {
        const std::uint64_t y0 = sh == 1 ? 0 : 2 * std::uint64_t(row), y1 = sh == 1 ? 0 : y0 + 1;
        const std::uint64_t r0 = source.directRows ? y0 : sh - 1 - y0;
        const std::uint64_t r1 = source.directRows ? y1 : sh - 1 - y1;
#if defined(__SSE2__)
        if constexpr (std::is_same_v<T, std::uint8_t> && Channels == 4) {
            if (sw > 1 && sh > 1) {
                halveRGBA8Row(in + r0 * sw * 4, in + r1 * sw * 4, out + std::uint64_t(row) * target.width * 4, width);
                continue;
            }
        }
#endif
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
// four or more, or there is no SSE2.
bool halveTwice(const TextureView& source, const TextureView& first, const TextureView& second) {
#if defined(__SSE2__)
    const bool plainWrap = (source.wrapS == WrapRepeat || source.wrapS == WrapClamp) &&
                           (source.wrapT == WrapRepeat || source.wrapT == WrapClamp);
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
    for (std::int64_t row = 0; row < height; ++row) {
        for (std::uint64_t half = 0; half < 2; ++half) {
            const std::uint64_t y0 = 4 * std::uint64_t(row) + 2 * half, y1 = y0 + 1;
            const std::uint64_t r0 = source.directRows ? y0 : sh - 1 - y0;
            const std::uint64_t r1 = source.directRows ? y1 : sh - 1 - y1;
            halveRGBA8Row(in + r0 * sw * 4, in + r1 * sw * 4, mid + (2 * std::uint64_t(row) + half) * fw * 4,
                          std::int64_t(fw));
        }
        halveRGBA8Row(mid + 2 * std::uint64_t(row) * fw * 4, mid + (2 * std::uint64_t(row) + 1) * fw * 4,
                      out + std::uint64_t(row) * second.width * 4, std::int64_t(second.width));
    }
    return true;
#else
    (void)source, (void)first, (void)second;
    return false;
#endif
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
    if (n >= top) return top;
    std::uint64_t upper = 1;
    while (upper < n) upper <<= 1;
    const std::uint64_t lower = upper >> 1;
    return n - lower < upper - n ? lower : upper;
}

bool isPowerOfTwo(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

TextureView resampleToPowerOfTwo(const TextureView& view, std::vector<std::uint8_t>& storage) {
    if (view.width == 0 || view.height == 0 || (isPowerOfTwo(view.width) && isPowerOfTwo(view.height))) {
        return view;
    }
    TextureView source = view;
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
    const std::uint64_t levels = std::max(floorLog2(view.width), floorLog2(view.height));
    if (levels == 0) return;
    chain.resize(levels);

    TextureView plain = view;
    plain.uvMatrix[0] = 1.0;
    plain.uvMatrix[1] = 0.0;
    plain.uvMatrix[2] = 0.0;
    plain.uvMatrix[3] = 1.0;
    plain.uvOffset[0] = 0.0;
    plain.uvOffset[1] = 0.0;
    std::vector<std::uint8_t> resampled;
    TextureView source = resampleToPowerOfTwo(plain, resampled);
    const auto halved = [&chain](const TextureView& above, std::uint64_t k) {
        TextureView level = above;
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
            const TextureView next = halved(level, k + 1);
            if (halveTwice(source, level, next)) {
                source = next;
                ++k;
                continue;
            }
        }
        fillFrom(source, level);
        source = level;
    }
}

} // namespace tsn
