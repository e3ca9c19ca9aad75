#include "DataBases/KRVGreyKernels.h"

#include <array>
#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace KRV::GreyKernels {

namespace {

std::atomic<bool> avx2Allowed{true};

// (a + 2b + c) >> 2 over three byte channels, one pixel at a time.
template <std::size_t Stride, int A, int B, int C>
void greyScalar(const uint8_t* bytes, uint8_t* out, std::size_t begin, std::size_t n) {
  constexpr std::size_t stride = Stride;
  for (std::size_t i = begin; i < n; ++i) {
    const uint8_t* p = bytes + i * stride;
    out[i] = static_cast<uint8_t>((p[A] + 2 * p[B] + p[C]) >> 2);
  }
}

#if defined(__SSE2__)
// 16 pixels at a time in 16-bit lanes: (a + 2b + c) >> 2 never exceeds 255,
// so the lanes neither overflow nor saturate and the results equal the scalar rule.
inline __m128i greyLanes(__m128i a, __m128i b, __m128i c) {
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(a, c), _mm_add_epi16(b, b));
  return _mm_srli_epi16(sum, 2);
}

// Four-byte pixels: each 32-bit lane holds one pixel; channel k is (v >> 8k) & 0xFF.
template <int A, int B, int C>
std::size_t greyBlocks4(const uint8_t* bytes, uint8_t* out, std::size_t n) {
  const __m128i low = _mm_set1_epi32(0xFF);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i grey32[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + (i + 4 * k) * 4));
      const __m128i a = _mm_and_si128(_mm_srli_epi32(v, 8 * A), low);
      const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 8 * B), low);
      const __m128i c = _mm_and_si128(_mm_srli_epi32(v, 8 * C), low);
      grey32[k] = greyLanes(a, b, c);  // 16-bit arithmetic on values < 2^10
    }
    const __m128i g16a = _mm_packs_epi32(grey32[0], grey32[1]);
    const __m128i g16b = _mm_packs_epi32(grey32[2], grey32[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(g16a, g16b));
  }
  return i;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// Three-byte pixels: byte shuffles (SSSE3) gather each channel of 16 pixels.
template <int Channel>
struct ShuffleMasks {
  // Pixel i's channel is byte 3i + Channel of the 48-byte block; masks pick
  // those bytes from the three 16-byte parts, -1 elsewhere (zeroed).
  static std::array<int8_t, 16> make(int part) {
    std::array<int8_t, 16> mask{};
    for (int i = 0; i < 16; ++i) {
      const int byte = 3 * i + Channel - 16 * part;
      mask[static_cast<std::size_t>(i)] = (byte >= 0 && byte < 16) ? static_cast<int8_t>(byte) : int8_t(-1);
    }
    return mask;
  }
};

__attribute__((target("ssse3"))) inline __m128i gather(const __m128i parts[3], const std::array<int8_t, 16>* masks) {
  __m128i r = _mm_setzero_si128();
  for (int k = 0; k < 3; ++k)
    r = _mm_or_si128(r, _mm_shuffle_epi8(parts[k], _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[k].data()))));
  return r;
}

template <int A, int B, int C>
__attribute__((target("ssse3"))) std::size_t greyBlocks3(const uint8_t* bytes, uint8_t* out, std::size_t n) {
  static const std::array<int8_t, 16> ma[3] = {ShuffleMasks<A>::make(0), ShuffleMasks<A>::make(1),
                                               ShuffleMasks<A>::make(2)};
  static const std::array<int8_t, 16> mb[3] = {ShuffleMasks<B>::make(0), ShuffleMasks<B>::make(1),
                                               ShuffleMasks<B>::make(2)};
  static const std::array<int8_t, 16> mc[3] = {ShuffleMasks<C>::make(0), ShuffleMasks<C>::make(1),
                                               ShuffleMasks<C>::make(2)};
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint8_t* p = bytes + i * 3;
    const __m128i parts[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    const __m128i a = gather(parts, ma);
    const __m128i b = gather(parts, mb);
    const __m128i c = gather(parts, mc);
    const __m128i lo = greyLanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i hi = greyLanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  return i;
}

bool haveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have && avx2Allowed.load(std::memory_order_relaxed);
}

// (a + 2b + c) of each pixel in its 32-bit lane: the byte-pair products with
// the weights (1, 2, 1, 0) at the channel positions, then the pair sums.
template <int A, int B, int C>
__attribute__((target("avx2"))) inline __m256i channelWeights() {
  alignas(32) int8_t w[32];
  for (int q = 0; q < 32; ++q) {
    const int channel = q % 4;
    w[q] = static_cast<int8_t>((channel == A || channel == C) ? 1 : channel == B ? 2 : 0);
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(w));
}

__attribute__((target("avx2"))) inline __m256i greySums(__m256i pixels, __m256i weights) {
  return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_maddubs_epi16(pixels, weights), _mm256_set1_epi16(1)), 2);
}

// Four groups of eight 32-bit grey values to 32 bytes in pixel order (the
// packs work within 128-bit halves; the permutation undoes that).
__attribute__((target("avx2"))) inline void storeGrey32(uint8_t* out, __m256i g0, __m256i g1, __m256i g2, __m256i g3) {
  const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(g0, g1), _mm256_packs_epi32(g2, g3));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

// Four-byte pixels, 32 at a time. The sums stay below 1021, so the 16-bit
// pair products and the packs neither overflow nor saturate.
template <int A, int B, int C>
__attribute__((target("avx2"))) std::size_t greyBlocks4Avx2(const uint8_t* bytes, uint8_t* out, std::size_t n) {
  const __m256i weights = channelWeights<A, B, C>();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i g[4];
    for (int k = 0; k < 4; ++k)
      g[k] = greySums(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + (i + 8 * k) * 4)), weights);
    storeGrey32(out + i, g[0], g[1], g[2], g[3]);
  }
  return i;
}

// Three-byte pixels, 32 at a time: eight pixels (24 bytes) per register, the
// low half from bytes 0..15 and the high half from bytes 8..23, spread to one
// pixel per 32-bit lane by a byte shuffle; no byte past the block is read.
template <int A, int B, int C>
__attribute__((target("avx2"))) std::size_t greyBlocks3Avx2(const uint8_t* bytes, uint8_t* out, std::size_t n) {
  alignas(32) int8_t spread[32];
  for (int q = 0; q < 32; ++q) {
    const int pixel = (q % 16) / 4, channel = q % 4, offset = q < 16 ? 0 : 4;
    spread[q] = channel == 3 ? int8_t(-1) : static_cast<int8_t>(offset + 3 * pixel + channel);
  }
  const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(spread));
  const __m256i weights = channelWeights<A, B, C>();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i g[4];
    for (int k = 0; k < 4; ++k) {
      const uint8_t* p = bytes + (i + 8 * k) * 3;
      const __m256i both = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), 1);
      g[k] = greySums(_mm256_shuffle_epi8(both, mask), weights);
    }
    storeGrey32(out + i, g[0], g[1], g[2], g[3]);
  }
  return i;
}

// Grey to (g, g, g, 255), 16 pixels per step: the grey bytes copied to both
// halves, each half spreading four of them per 128 bits.
__attribute__((target("avx2"))) std::size_t greyToRgbaAvx2(const uint8_t* grey, uint8_t* out, std::size_t n) {
  alignas(32) int8_t low[32], high[32];
  for (int q = 0; q < 32; ++q) {
    const int pixel = q / 4;  // 0..7 over the register
    low[q] = q % 4 == 3 ? int8_t(-1) : static_cast<int8_t>(pixel);
    high[q] = q % 4 == 3 ? int8_t(-1) : static_cast<int8_t>(pixel + 8);
  }
  const __m256i lowMask = _mm256_load_si256(reinterpret_cast<const __m256i*>(low));
  const __m256i highMask = _mm256_load_si256(reinterpret_cast<const __m256i*>(high));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i g = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_or_si256(_mm256_shuffle_epi8(g, lowMask), alpha));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i + 32),
                        _mm256_or_si256(_mm256_shuffle_epi8(g, highMask), alpha));
  }
  return i;
}
#endif

#if defined(__SSE2__)
// The same 16 pixels at a time with byte unpacks: (g, g) and (g, 255) pairs
// joined into (g, g, g, 255).
std::size_t greyToRgbaSse2(const uint8_t* grey, uint8_t* out, std::size_t n) {
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + i));
    const __m128i ggLow = _mm_unpacklo_epi8(g, g), ggHigh = _mm_unpackhi_epi8(g, g);
    const __m128i gaLow = _mm_unpacklo_epi8(g, opaque), gaHigh = _mm_unpackhi_epi8(g, opaque);
    auto* target = reinterpret_cast<__m128i*>(out + 4 * i);
    _mm_storeu_si128(target, _mm_unpacklo_epi16(ggLow, gaLow));
    _mm_storeu_si128(target + 1, _mm_unpackhi_epi16(ggLow, gaLow));
    _mm_storeu_si128(target + 2, _mm_unpacklo_epi16(ggHigh, gaHigh));
    _mm_storeu_si128(target + 3, _mm_unpackhi_epi16(ggHigh, gaHigh));
  }
  return i;
}
#endif

template <std::size_t Stride, int A, int B, int C>
void greyFromChannels(const uint8_t* bytes, uint8_t* out, std::size_t n) {
  std::size_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (haveAvx2()) {
    if constexpr (Stride == 4) done = greyBlocks4Avx2<A, B, C>(bytes, out, n);
    if constexpr (Stride == 3) done = greyBlocks3Avx2<A, B, C>(bytes, out, n);
  }
#endif
#if defined(__SSE2__)
  if constexpr (Stride == 4) done += greyBlocks4<A, B, C>(bytes + done * 4, out + done, n - done);
#endif
#if defined(__x86_64__) || defined(__i386__)
  if constexpr (Stride == 3) {
    if (haveSsse3()) done += greyBlocks3<A, B, C>(bytes + done * 3, out + done, n - done);
  }
#endif
  greyScalar<Stride, A, B, C>(bytes, out, done, n);
}


}  // namespace

void allowAvx2(bool allowed) { avx2Allowed.store(allowed, std::memory_order_relaxed); }

void greyFrom3(const uint8_t* pixels, uint8_t* grey, std::size_t n) { greyFromChannels<3, 0, 1, 2>(pixels, grey, n); }
void greyFrom4(const uint8_t* pixels, uint8_t* grey, std::size_t n) { greyFromChannels<4, 0, 1, 2>(pixels, grey, n); }

void greyToOpaque4(const uint8_t* grey, uint8_t* pixels, std::size_t n) {
  std::size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (haveAvx2()) i = greyToRgbaAvx2(grey, pixels, n);
#endif
#if defined(__SSE2__)
  i += greyToRgbaSse2(grey + i, pixels + 4 * i, n - i);
#endif
  for (; i < n; ++i) {
    pixels[4 * i] = pixels[4 * i + 1] = pixels[4 * i + 2] = grey[i];
    pixels[4 * i + 3] = 255;
  }
}

}  // namespace KRV::GreyKernels
