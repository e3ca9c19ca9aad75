#pragma once

// 128-bit helpers shared by the colour and Bayer kernels of VideoBase.
//
// The build targets the x86_64 baseline (SSE2), so code that needs byte
// shuffles carries KW_SIMD_TARGET and runs only after kwSimdAvailable()
// confirmed the processor has SSSE3. Every helper here is exact integer
// arithmetic; the kernels use them to produce the same bytes as their scalar
// loops.

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define KW_COLOUR_SIMD 1
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>

#include <atomic>

#define KW_SIMD_TARGET __attribute__((target("ssse3")))
#define KW_SIMD_INLINE __attribute__((target("ssse3"), always_inline)) inline

namespace KRV::ColourSimd {

inline bool available() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

// The kernels with a 256-bit path take it while this is true (the default)
// and the processor has AVX2; the tests switch it off to check the 128-bit
// paths on such processors.
inline std::atomic<bool>& avx2Allowed() {
  static std::atomic<bool> allowed{true};
  return allowed;
}
inline bool avx2Available() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have && avx2Allowed().load(std::memory_order_relaxed);
}

KW_SIMD_INLINE __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
KW_SIMD_INLINE void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Bytes at even / odd positions as 16-bit lanes.
KW_SIMD_INLINE __m128i evenBytes(__m128i v) { return _mm_and_si128(v, _mm_set1_epi16(0x00FF)); }
KW_SIMD_INLINE __m128i oddBytes(__m128i v) { return _mm_srli_epi16(v, 8); }
// Even positions from `even`, odd positions from `odd`.
KW_SIMD_INLINE __m128i mergeEvenOdd(__m128i even, __m128i odd) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  return _mm_or_si128(_mm_and_si128(even, low), _mm_andnot_si128(low, odd));
}
// 16-bit lanes holding bytes (0..255): even lanes to even positions, odd lanes to odd positions.
KW_SIMD_INLINE __m128i joinEvenOdd(__m128i even16, __m128i odd16) {
  return _mm_or_si128(even16, _mm_slli_epi16(odd16, 8));
}
// (a + b) >> 1 on bytes.
KW_SIMD_INLINE __m128i floorAverage(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}
// Limits signed 16-bit lanes to [0, 255].
KW_SIMD_INLINE __m128i clampByte16(__m128i v) {
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}
// x / 100 for 16-bit lanes in [0, 25500] (checked exhaustively by the tests).
KW_SIMD_INLINE __m128i divideBy100(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(5243)), 3); }

// Shuffle masks that spread 16 bytes of one channel over 16 three-byte
// pixels: part p of the 48 output bytes takes byte (16p + q) / 3 when
// (16p + q) % 3 is the channel's offset, nothing otherwise.
struct Interleave3 {
  __m128i mask[3][3];  // [input channel][output part]

  KW_SIMD_TARGET explicit Interleave3(const int offset[3]) {
    for (int c = 0; c < 3; ++c)
      for (int part = 0; part < 3; ++part) {
        alignas(16) int8_t m[16];
        for (int q = 0; q < 16; ++q) {
          const int byte = 16 * part + q;
          m[q] = byte % 3 == offset[c] ? static_cast<int8_t>(byte / 3) : int8_t(-128);
        }
        mask[c][part] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
      }
  }

  KW_SIMD_INLINE void store(uint8_t* dst, __m128i c0, __m128i c1, __m128i c2) const {
    for (int part = 0; part < 3; ++part) {
      const __m128i v =
          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(c0, mask[0][part]), _mm_shuffle_epi8(c1, mask[1][part])),
                       _mm_shuffle_epi8(c2, mask[2][part]));
      ColourSimd::store(dst + 16 * part, v);
    }
  }
};

// Four-byte pixels: the same for four channels (64 output bytes). A channel
// with offset -1 contributes nothing to part(), so the caller can keep that
// byte of the destination.
struct Interleave4 {
  __m128i mask[4][4];

  KW_SIMD_TARGET explicit Interleave4(const int offset[4]) {
    for (int c = 0; c < 4; ++c)
      for (int part = 0; part < 4; ++part) {
        alignas(16) int8_t m[16];
        for (int q = 0; q < 16; ++q) m[q] = q % 4 == offset[c] ? static_cast<int8_t>(4 * part + q / 4) : int8_t(-128);
        mask[c][part] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
      }
    // Pixels unpacked in channel order (c0, c1, c2, c3) reach the offsets by
    // one byte shuffle: the byte at offset[c] of each pixel takes byte c.
    alignas(16) int8_t m[16];
    for (int q = 0; q < 16; ++q) m[q] = int8_t(-128);
    for (int c = 0; c < 4; ++c)
      if (offset[c] >= 0 && offset[c] < 4)
        for (int pixel = 0; pixel < 4; ++pixel) m[4 * pixel + offset[c]] = static_cast<int8_t>(4 * pixel + c);
    order = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
  }

  KW_SIMD_INLINE __m128i part(int p, __m128i c0, __m128i c1, __m128i c2, __m128i c3) const {
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(c0, mask[0][p]), _mm_shuffle_epi8(c1, mask[1][p])),
                        _mm_or_si128(_mm_shuffle_epi8(c2, mask[2][p]), _mm_shuffle_epi8(c3, mask[3][p])));
  }

  // All four channels (every offset set): byte unpacks in channel order, then
  // the shuffle to the offsets, all in registers.
  KW_SIMD_INLINE void store(uint8_t* dst, __m128i c0, __m128i c1, __m128i c2, __m128i c3) const {
    const __m128i lo01 = _mm_unpacklo_epi8(c0, c1), hi01 = _mm_unpackhi_epi8(c0, c1);
    const __m128i lo23 = _mm_unpacklo_epi8(c2, c3), hi23 = _mm_unpackhi_epi8(c2, c3);
    ColourSimd::store(dst, _mm_shuffle_epi8(_mm_unpacklo_epi16(lo01, lo23), order));
    ColourSimd::store(dst + 16, _mm_shuffle_epi8(_mm_unpackhi_epi16(lo01, lo23), order));
    ColourSimd::store(dst + 32, _mm_shuffle_epi8(_mm_unpacklo_epi16(hi01, hi23), order));
    ColourSimd::store(dst + 48, _mm_shuffle_epi8(_mm_unpackhi_epi16(hi01, hi23), order));
  }

 private:
  __m128i order;
};

}  // namespace KRV::ColourSimd

#endif
