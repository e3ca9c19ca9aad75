#include "fbxkit/FbxInflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fbxkit {

std::uint32_t adler32Of(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
#if defined(__SSE2__)
    constexpr std::uint64_t kModulus = 65521;
    // The 64-bit running sums below cannot overflow within a block.
    constexpr std::size_t kBlockChunks = 4096;
    std::uint64_t s1 = adler & 0xffffu, s2 = adler >> 16;
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (size >= 16) {
        const std::size_t chunks = std::min(size / 16, kBlockChunks);
        // Over a block of L bytes, s2 grows by L * s1 + sum((L - i) * byte i):
        // 16 times the sum of each 16-byte chunk's predecessors' bytes
        // (prefix) plus each chunk's bytes weighted 16 down to 1 (weighted).
        __m128i sum = zero, prefix = zero, weighted = zero;
        for (std::size_t k = 0; k < chunks; ++k, data += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
            prefix = _mm_add_epi64(prefix, sum);
            sum = _mm_add_epi64(sum, _mm_sad_epu8(bytes, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weightsLow));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), weightsHigh));
        }
        alignas(16) std::uint64_t sums[2], prefixes[2];
        alignas(16) std::uint32_t weights[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), sum);
        _mm_store_si128(reinterpret_cast<__m128i*>(prefixes), prefix);
        _mm_store_si128(reinterpret_cast<__m128i*>(weights), weighted);
        const std::uint64_t length = chunks * 16;
        s2 = (s2 + length * s1 + 16 * (prefixes[0] + prefixes[1]) + std::uint64_t(weights[0]) + weights[1] +
              weights[2] + weights[3]) %
             kModulus;
        s1 = (s1 + sums[0] + sums[1]) % kModulus;
        size -= length;
    }
    for (std::size_t i = 0; i < size; ++i) {
        s1 += data[i];
        s2 += s1;
    }
    return std::uint32_t((s2 % kModulus) << 16 | (s1 % kModulus));
#else
    std::uint32_t sum = adler;
    while (size > 0) {
        const std::size_t step = std::min<std::size_t>(size, UINT_MAX);
        sum = std::uint32_t(::adler32(sum, data, uInt(step)));
        data += step;
        size -= step;
    }
    return sum;
#endif
}

bool inflateZlibExactly(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize) {
    // The two-byte header: deflate, a window of at most 32 KiB, its check
    // bits, and no preset dictionary (which FBX never uses).
    if (inSize < 2) return false;
    const unsigned cmf = in[0], flg = in[1];
    if ((cmf & 0x0fu) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20u)) return false;
    if (inSize - 2 > UINT_MAX) return false;
    z_stream stream{};
    // A raw inflate with the header's window: zlib leaves the checksum to us.
    if (inflateInit2(&stream, -int((cmf >> 4) + 8)) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(in + 2);
    stream.avail_in = uInt(inSize - 2);
    stream.next_out = out;
    // The output is inflated a piece at a time and each piece summed while it
    // is still in the cache.
    constexpr std::size_t kPiece = 256 * 1024;
    std::size_t left = outSize;
    std::uint32_t sum = 1;
    const std::uint8_t* unsummed = out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (stream.avail_out == 0 && left > 0) {
            const std::size_t step = std::min(left, kPiece);
            stream.avail_out = uInt(step);
            left -= step;
        }
        rc = inflate(&stream, Z_NO_FLUSH);
        sum = adler32Of(sum, unsummed, std::size_t(stream.next_out - unsummed));
        unsummed = stream.next_out;
    }
    const bool complete = rc == Z_STREAM_END && left == 0 && stream.avail_out == 0 && stream.avail_in >= 4;
    const std::uint8_t* trailer = stream.next_in;
    inflateEnd(&stream);
    if (!complete) return false;
    const std::uint32_t stated = std::uint32_t(trailer[0]) << 24 | std::uint32_t(trailer[1]) << 16 |
                                 std::uint32_t(trailer[2]) << 8 | std::uint32_t(trailer[3]);
    return stated == sum;
}

} // namespace fbxkit
