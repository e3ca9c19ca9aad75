#pragma once

// Bit counts of descriptor buffers on 64-bit words. The buffers are sized in
// multiples of 16 bytes, so whole words are always there.

#include <bit>
#include <cstdint>
#include <cstring>

namespace KRV::DOTBitCount {

inline uint64_t load(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

/// Bits set in both of two buffers of `bytes` bytes (a multiple of 8).
[[gnu::always_inline]] inline uint32_t countAnd(const uint8_t* a, const uint8_t* b, uint32_t bytes) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < bytes; i += 8) n += static_cast<uint32_t>(std::popcount(load(a + i) & load(b + i)));
  return n;
}

[[gnu::always_inline]] inline uint32_t countOr(const uint8_t* a, const uint8_t* b, uint32_t bytes) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < bytes; i += 8) n += static_cast<uint32_t>(std::popcount(load(a + i) | load(b + i)));
  return n;
}

[[gnu::always_inline]] inline uint32_t count(const uint8_t* a, uint32_t bytes) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < bytes; i += 8) n += static_cast<uint32_t>(std::popcount(load(a + i)));
  return n;
}

}  // namespace KRV::DOTBitCount

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace KRV::DOTBitCount {

/// countAnd with AVX2: nibble look-ups of 32 bytes at a time, the per-byte
/// counts summed every 31 blocks (at most 8 per byte and block). Callers
/// check for AVX2 at run time.
[[gnu::target("avx2")]] inline uint32_t countAndAvx2(const uint8_t* a, const uint8_t* b,
                                                                         uint32_t bytes) {
  const __m256i lookup =
      _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  __m256i total = _mm256_setzero_si256();
  uint32_t i = 0;
  while (i + 32 <= bytes) {
    __m256i counts = _mm256_setzero_si256();
    for (int block = 0; block < 31 && i + 32 <= bytes; ++block, i += 32) {
      const __m256i v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
      const __m256i low = _mm256_shuffle_epi8(lookup, _mm256_and_si256(v, nibble));
      const __m256i high = _mm256_shuffle_epi8(lookup, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
      counts = _mm256_add_epi8(counts, _mm256_add_epi8(low, high));
    }
    total = _mm256_add_epi64(total, _mm256_sad_epu8(counts, _mm256_setzero_si256()));
  }
  uint64_t lanes[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), total);
  uint64_t n = lanes[0] + lanes[1] + lanes[2] + lanes[3];
  for (; i < bytes; i += 8) n += static_cast<uint64_t>(std::popcount(load(a + i) & load(b + i)));
  return static_cast<uint32_t>(n);
}

/// countAnd with AVX-512 population counts of 64 bytes at a time; the tail
/// is read with a byte mask, so nothing past `bytes` is touched. Callers check
/// for AVX512F, AVX512BW and AVX512VPOPCNTDQ at run time.
[[gnu::target("avx512f,avx512bw,avx512vpopcntdq")]] inline uint32_t countAndAvx512(
    const uint8_t* a, const uint8_t* b, uint32_t bytes) {
  __m512i total = _mm512_setzero_si512();
  uint32_t i = 0;
  for (; i + 64 <= bytes; i += 64)
    total = _mm512_add_epi64(total, _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(a + i),
                                                                         _mm512_loadu_si512(b + i))));
  if (i < bytes) {
    const __mmask64 mask = _cvtu64_mask64(~0ULL >> (64 - (bytes - i)));
    total = _mm512_add_epi64(total, _mm512_popcnt_epi64(_mm512_and_si512(_mm512_maskz_loadu_epi8(mask, a + i),
                                                                         _mm512_maskz_loadu_epi8(mask, b + i))));
  }
  uint64_t lanes[8];
  _mm512_storeu_si512(lanes, total);
  uint64_t n = 0;
  for (uint64_t lane : lanes) n += lane;
  return static_cast<uint32_t>(n);
}

}  // namespace KRV::DOTBitCount
#endif
