#include "image/ByteRowHalving.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TSN_ROW_HALVING_AVX2 1
#endif

namespace tsn {
namespace {

// Quarter values of the bytes: a / 4 with a = b / 255. With sides of two
// or more the bilinear blend is ((a00 / 2 + a10 / 2) / 2 + (a01 / 2 +
// a11 / 2) / 2); halving is exact, so it equals (q00 + q10) + (q01 + q11)
// rounded at the same three sums, and the texel byte is trunc(255 x that).
struct QuarterByteValues {
    double value[256];
    QuarterByteValues() {
        for (int b = 0; b < 256; ++b) value[b] = (b / 255.0) * 0.25;
    }
};

const double* quarterValues() {
    static const QuarterByteValues quarters;
    return quarters.value;
}

// Channel i of the output row (texel i / 4) from the blend itself.
inline std::uint8_t blendedChannel(const double* q, const std::uint8_t* row0, const std::uint8_t* row1,
                                   std::uint32_t i) {
    const std::uint32_t s = 2 * (i & ~3u) + (i & 3u);
    const double v = ((q[row0[s]] + q[row0[s + 4]]) + (q[row1[s]] + q[row1[s + 4]])) * 255.0;
    return std::uint8_t(v);
}

void halvePortable(const std::uint8_t* row0, const std::uint8_t* row1, std::uint8_t* out, std::int64_t width) {
    const double* q = quarterValues();
    for (std::uint32_t i = 0; i < std::uint32_t(4 * width); ++i) out[i] = blendedChannel(q, row0, row1, i);
}

#if defined(__SSE2__)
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

// The blend differs from the exact block mean s / 4 (s the sum of the four
// bytes) by a few units of the last place, far less than the quarter that
// separates s / 4 from a whole number when s is not a multiple of 4: there
// the byte is s / 4 truncated, taken from integer sums sixteen channels at a
// time. Where s is a multiple of 4 the rounding decides between s / 4 and
// one less, and those channels are listed and computed with the blend.
void halveSse2(const std::uint8_t* row0, const std::uint8_t* row1, std::uint8_t* out, std::int64_t width) {
    const double* q = quarterValues();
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
        for (std::uint32_t j = 0; j < count; ++j) out[exact[j]] = blendedChannel(q, row0, row1, exact[j]);
    }
}
#endif

#if defined(TSN_ROW_HALVING_AVX2)
#define TSN_AVX2 __attribute__((target("avx2,fma")))

// The blend itself, four channels per operation, without the byte table:
// A = 2^24 x (b / 255 rounded to double) is fma(T, 1 / (2^24 - 1), T) with
// T = b x 0x010101 = b (2^24 - 1) / 255, a whole number held exactly. The
// product T / (2^24 - 1) in the sum is off by at most an ulp of itself,
// 2^-24 of T, while b / 255, whose binary digits repeat every eight places,
// lies much farther than that from a rounding boundary: the fma rounds the
// sum to the same double as the division (every byte is checked by the
// tests). Scaling by powers of two commutes with rounding, so the pair sums
// and their sum are the blend's times 2^26, and trunc(sum x 63.75 / 2^24)
// is its byte: 255 x a / 4 = 63.75 x a, the product rounded once in both.
TSN_AVX2 inline __m256d scaledValues(__m128i bytes, __m128i pick) {
    const __m256d t = _mm256_cvtepi32_pd(_mm_shuffle_epi8(bytes, pick));
    return _mm256_fmadd_pd(t, _mm256_set1_pd(1.0 / 16777215.0), t);
}

// The four channels of output texel `which` (0 or 1) of the two whose
// source texels start at top and bottom, as 32-bit integers.
TSN_AVX2 inline __m128i blendedTexel(__m128i top, __m128i bottom, int which) {
    const char o = char(8 * which);
    const __m128i left = _mm_setr_epi8(o, o, o, -128, char(o + 1), char(o + 1), char(o + 1), -128, char(o + 2),
                                       char(o + 2), char(o + 2), -128, char(o + 3), char(o + 3), char(o + 3), -128);
    const __m128i right = _mm_add_epi8(left, _mm_setr_epi8(4, 4, 4, 0, 4, 4, 4, 0, 4, 4, 4, 0, 4, 4, 4, 0));
    const __m256d upper = _mm256_add_pd(scaledValues(top, left), scaledValues(top, right));
    const __m256d lower = _mm256_add_pd(scaledValues(bottom, left), scaledValues(bottom, right));
    return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_add_pd(upper, lower), _mm256_set1_pd(63.75 / 16777216.0)));
}

TSN_AVX2 void halveAvx2(const std::uint8_t* row0, const std::uint8_t* row1, std::uint8_t* out, std::int64_t width) {
    std::int64_t col = 0;
    for (; col + 4 <= width; col += 4) {
        const auto* top = reinterpret_cast<const __m128i*>(row0 + 8 * col);
        const auto* bottom = reinterpret_cast<const __m128i*>(row1 + 8 * col);
        const __m128i top0 = _mm_loadu_si128(top), top1 = _mm_loadu_si128(top + 1);
        const __m128i bottom0 = _mm_loadu_si128(bottom), bottom1 = _mm_loadu_si128(bottom + 1);
        const __m128i first = _mm_packs_epi32(blendedTexel(top0, bottom0, 0), blendedTexel(top0, bottom0, 1));
        const __m128i second = _mm_packs_epi32(blendedTexel(top1, bottom1, 0), blendedTexel(top1, bottom1, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * col), _mm_packus_epi16(first, second));
    }
    if (col < width) halvePortable(row0 + 8 * col, row1 + 8 * col, out + 4 * col, width - col);
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return have;
}
#endif

} // namespace

bool rowHalvingSupported(RowHalving way) {
    switch (way) {
    case RowHalving::Portable: return true;
    case RowHalving::Sse2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case RowHalving::Avx2:
#if defined(TSN_ROW_HALVING_AVX2)
        return haveAvx2();
#else
        return false;
#endif
    }
    return false;
}

RowHalving fastestRowHalving() {
    static const RowHalving fastest = rowHalvingSupported(RowHalving::Avx2)   ? RowHalving::Avx2
                                      : rowHalvingSupported(RowHalving::Sse2) ? RowHalving::Sse2
                                                                              : RowHalving::Portable;
    return fastest;
}

void halveRGBA8Row(RowHalving way, const std::uint8_t* row0, const std::uint8_t* row1, std::uint8_t* out,
                   std::int64_t width) {
    if (!rowHalvingSupported(way)) way = RowHalving::Portable;
    switch (way) {
#if defined(TSN_ROW_HALVING_AVX2)
    case RowHalving::Avx2: halveAvx2(row0, row1, out, width); return;
#endif
#if defined(__SSE2__)
    case RowHalving::Sse2: halveSse2(row0, row1, out, width); return;
#endif
    default: halvePortable(row0, row1, out, width); return;
    }
}

void halveRGBA8Row(const std::uint8_t* row0, const std::uint8_t* row1, std::uint8_t* out, std::int64_t width) {
    halveRGBA8Row(fastestRowHalving(), row0, row1, out, width);
}

} // namespace tsn
