#pragma once

// 128- and 256-bit helpers shared by the colour and Bayer kernels of VideoBase.
//
// The build targets the x86_64 baseline (SSE2), so code that needs byte
// shuffles carries KW_SIMD_TARGET and runs only after available() confirmed
// the processor has SSSE3; 256-bit code carries KW_AVX2_TARGET and runs after
// avx2Available(). Every helper here is exact integer arithmetic; the
// kernels use them to produce the same bytes as their scalar loops.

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
#define KW_AVX2_TARGET __attribute__((target("avx2")))
#define KW_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace KRV::ColourSimd {

// The widest vector path the kernels may take: the processor's best by
// default; the tests lower it to compare every path with the scalar oracle.
enum class Path : int { Scalar = 0, Ssse3 = 1, Avx2 = 2 };
inline std::atomic<int>& pathLimit() {
  static std::atomic<int> limit{static_cast<int>(Path::Avx2)};
  return limit;
}
inline bool pathAllowed(Path path) { return pathLimit().load(std::memory_order_relaxed) >= static_cast<int>(path); }

// SSSE3 (128-bit) and AVX2 (256-bit) paths, each when the processor has it
// and the limit allows it.
inline bool available() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have && pathAllowed(Path::Ssse3);
}
inline bool avx2Available() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have && pathAllowed(Path::Avx2);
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

// The same on 256-bit registers. Every one works on bytes or 16-bit lanes in
// place, so a register holds 32 consecutive bytes as two 128-bit registers
// hold them.
KW_AVX2_INLINE __m256i load256(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
KW_AVX2_INLINE void store256(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
KW_AVX2_INLINE __m256i evenBytes256(__m256i v) { return _mm256_and_si256(v, _mm256_set1_epi16(0x00FF)); }
KW_AVX2_INLINE __m256i oddBytes256(__m256i v) { return _mm256_srli_epi16(v, 8); }
KW_AVX2_INLINE __m256i mergeEvenOdd256(__m256i even, __m256i odd) {
  return _mm256_blendv_epi8(odd, even, _mm256_set1_epi16(0x00FF));
}
KW_AVX2_INLINE __m256i joinEvenOdd256(__m256i even16, __m256i odd16) {
  return _mm256_or_si256(even16, _mm256_slli_epi16(odd16, 8));
}
KW_AVX2_INLINE __m256i clampByte16x2(__m256i v) {
  return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

// Shuffle masks that spread 16 bytes of one channel over 16 three-byte
// pixels: part p of the 48 output bytes takes byte (16p + q) / 3 when
// (16p + q) % 3 is the channel's offset, nothing otherwise.
struct Interleave3 {
  // [input channel][output part]: the 16-byte mask twice, so the 256-bit
  // store reads it from memory as it is instead of broadcasting it each step.
  alignas(32) int8_t mask[3][3][32];

  KW_SIMD_TARGET explicit Interleave3(const int offset[3]) {
    for (int c = 0; c < 3; ++c)
      for (int part = 0; part < 3; ++part)
        for (int q = 0; q < 16; ++q) {
          const int byte = 16 * part + q;
          const int8_t index = byte % 3 == offset[c] ? static_cast<int8_t>(byte / 3) : int8_t(-128);
          mask[c][part][q] = mask[c][part][q + 16] = index;
        }
  }

  KW_SIMD_INLINE __m128i mask128(int c, int part) const {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(mask[c][part]));
  }

  KW_AVX2_INLINE __m256i mask256(int c, int part) const {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(mask[c][part]));
  }

  KW_SIMD_INLINE void store(uint8_t* dst, __m128i c0, __m128i c1, __m128i c2) const {
    for (int part = 0; part < 3; ++part) {
      const __m128i v =
          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(c0, mask128(0, part)), _mm_shuffle_epi8(c1, mask128(1, part))),
                       _mm_shuffle_epi8(c2, mask128(2, part)));
      ColourSimd::store(dst + 16 * part, v);
    }
  }

  // 32 pixels: the low halves of the registers give pixels 0..15, the high
  // halves 16..31. The three parts of each half are regrouped into three
  // whole 256-bit stores: (0 low, 1 low), (2 low, 0 high), (1 high, 2 high).
  KW_AVX2_INLINE void store(uint8_t* dst, __m256i c0, __m256i c1, __m256i c2) const {
    __m256i v[3];
    for (int part = 0; part < 3; ++part)
      v[part] = _mm256_or_si256(
          _mm256_or_si256(_mm256_shuffle_epi8(c0, mask256(0, part)), _mm256_shuffle_epi8(c1, mask256(1, part))),
          _mm256_shuffle_epi8(c2, mask256(2, part)));
    store256(dst, _mm256_permute2x128_si256(v[0], v[1], 0x20));
    store256(dst + 32, _mm256_permute2x128_si256(v[2], v[0], 0x30));
    store256(dst + 64, _mm256_permute2x128_si256(v[1], v[2], 0x31));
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

  // 32 pixels, as Interleave3's 256-bit store.
  KW_AVX2_INLINE void store(uint8_t* dst, __m256i c0, __m256i c1, __m256i c2, __m256i c3) const {
    const __m256i o = _mm256_broadcastsi128_si256(order);
    const __m256i lo01 = _mm256_unpacklo_epi8(c0, c1), hi01 = _mm256_unpackhi_epi8(c0, c1);
    const __m256i lo23 = _mm256_unpacklo_epi8(c2, c3), hi23 = _mm256_unpackhi_epi8(c2, c3);
    const __m256i p0 = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(lo01, lo23), o);  // pixels 0..3 | 16..19
    const __m256i p1 = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(lo01, lo23), o);
    const __m256i p2 = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(hi01, hi23), o);
    const __m256i p3 = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(hi01, hi23), o);
    store256(dst, _mm256_permute2x128_si256(p0, p1, 0x20));
    store256(dst + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
    store256(dst + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
    store256(dst + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
  }

 private:
  __m128i order;
};

}  // namespace KRV::ColourSimd

#endif
