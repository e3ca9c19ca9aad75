// YUV to RGB / grey kernels of VideoBase.
//
// YUV to RGB uses the JPEG (full-range BT.601) coefficients in fixed point:
//   R = Y + floor(1.402 (V-128)), B = Y + floor(1.772 (U-128)),
//   G = Y + ((trunc(-0.34414*65536 (U-128)) + trunc(-0.71414*65536 (V-128))) >> 16).
// The scalar loops take the per-chroma terms and the clamp from tables filled
// once. The 128-bit loops compute the same terms arithmetically, 16 pixels at
// a time, and on processors with AVX2 the 256-bit loops 32 at a time; the
// narrower loops finish what is left of a row or buffer. Large
// images are converted in row bands side by side (KRVVideoBaseBands.h).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "ApplicationFramework/KRVVideoBase.h"
#include "ApplicationFramework/KRVVideoBaseBands.h"
#include "ApplicationFramework/KRVVideoBaseSimd.h"

namespace KRV {

namespace {

// Single-precision green factors; the products are formed exactly as below in
// both the tables and the vector loops, so the truncated values agree.
constexpr float kGreenFromU = -0.34414f * 65536.0f;
constexpr float kGreenFromV = -0.71414f * 65536.0f;

struct YuvTables {
  int rv[256];
  int bu[256];
  int gu[256];
  int gv[256];
  // Y + term reaches [-227, 481]; the table covers [-kClampOffset, 767 - kClampOffset].
  static constexpr int kClampOffset = 256;
  uint8_t clamp[768];

  YuvTables() {
    for (int i = 0; i < 256; ++i) {
      int c = i - 128;
      rv[i] = static_cast<int>(std::floor(1.402 * c));
      bu[i] = static_cast<int>(std::floor(1.772 * c));
      gu[i] = static_cast<int>(kGreenFromU * static_cast<float>(c));
      gv[i] = static_cast<int>(kGreenFromV * static_cast<float>(c));
    }
    for (int i = 0; i < 768; ++i) {
      int v = i - kClampOffset;
      clamp[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
};

const YuvTables& tables() {
  static const YuvTables t;
  return t;
}

// One colour unit: the chroma terms shared by its luma values.
struct Chroma {
  int r, g, b;
  Chroma(const YuvTables& t, uint8_t u, uint8_t v) : r(t.rv[v]), g((t.gu[u] + t.gv[v]) >> 16), b(t.bu[u]) {}
};

inline void putRGB(const YuvTables& t, const Chroma& c, int y, uint8_t* r, uint8_t* g, uint8_t* b) {
  const uint8_t* cl = t.clamp + YuvTables::kClampOffset;
  *r = cl[y + c.r];
  *g = cl[y + c.g];
  *b = cl[y + c.b];
}

inline uint8_t greyOf(const YuvTables& t, const Chroma& c, int y) {
  const uint8_t* cl = t.clamp + YuvTables::kClampOffset;
  return static_cast<uint8_t>((30 * cl[y + c.r] + 59 * cl[y + c.g] + 11 * cl[y + c.b]) / 100);
}

// Where the output channels sit inside one interleaved pixel: `base` is the
// lowest channel pointer, `offset[c]` the byte of channel c (R, G, B, A) in
// the pixel, -1 for a channel that is not written.
struct PixelLayout {
  uint8_t* base = nullptr;
  int offset[4] = {-1, -1, -1, -1};
};

// True when the channel pointers address distinct bytes of one pixel of
// `step` bytes; the vector loops handle only that layout.
bool resolveLayout(uint8_t* const* channel, int count, int step, PixelLayout& layout) {
  uintptr_t lowest = reinterpret_cast<uintptr_t>(channel[0]);
  for (int c = 1; c < count; ++c) lowest = std::min(lowest, reinterpret_cast<uintptr_t>(channel[c]));
  bool used[4] = {false, false, false, false};
  for (int c = 0; c < count; ++c) {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(channel[c]) - lowest;
    if (offset >= static_cast<uintptr_t>(step) || used[offset]) return false;
    used[offset] = true;
    layout.offset[c] = static_cast<int>(offset);
  }
  layout.base = reinterpret_cast<uint8_t*>(lowest);
  return true;
}

#ifdef KW_COLOUR_SIMD
using namespace ColourSimd;

// Chroma terms of 8 units as signed 16-bit lanes.
struct Terms {
  __m128i r, g, b;
};

// 32-bit lanes A * cu + B * cv for the pairs (cu, cv) interleaved in `uv`,
// with A = 64 * -11277 + 15 and B = 64 * -23401 + 4.
KW_SIMD_INLINE __m128i greenSum(__m128i uv) {
  const __m128i high =
      _mm_madd_epi16(uv, _mm_setr_epi16(-11277, -23401, -11277, -23401, -11277, -23401, -11277, -23401));
  const __m128i low = _mm_madd_epi16(uv, _mm_setr_epi16(15, 4, 15, 4, 15, 4, 15, 4));
  return _mm_add_epi32(_mm_slli_epi32(high, 6), low);
}

// u16, v16: chroma bytes in 16-bit lanes. floor(1.402 c) = c + floor(0.40200806 c)
// and floor(1.772 c) = 2c + floor(-0.22799683 c) for every c in [-128, 127].
// The green term, the arithmetic shift of the sum of two truncated
// single-precision products, equals (A cu + B cv + 7) >> 21 with the integer
// A and B of greenSum for every pair (cu, cv) in [-128, 127]^2; the tests
// check all 65536 pairs against the tables.
KW_SIMD_INLINE Terms chromaTerms(__m128i u16, __m128i v16) {
  const __m128i cu = _mm_sub_epi16(u16, _mm_set1_epi16(128));
  const __m128i cv = _mm_sub_epi16(v16, _mm_set1_epi16(128));
  Terms t;
  t.r = _mm_add_epi16(cv, _mm_mulhi_epi16(cv, _mm_set1_epi16(26346)));
  t.b = _mm_add_epi16(_mm_add_epi16(cu, cu), _mm_mulhi_epi16(cu, _mm_set1_epi16(-14942)));
  const __m128i bias = _mm_set1_epi32(7);
  const __m128i lo = _mm_srai_epi32(_mm_add_epi32(greenSum(_mm_unpacklo_epi16(cu, cv)), bias), 21);
  const __m128i hi = _mm_srai_epi32(_mm_add_epi32(greenSum(_mm_unpackhi_epi16(cu, cv)), bias), 21);
  t.g = _mm_packs_epi32(lo, hi);
  return t;
}

// 16 pixels in order; the even pixels use yEven, the odd ones yOdd, pixel
// pair k the chroma terms of lane k.
struct Rgb {
  __m128i r, g, b;
};

KW_SIMD_INLINE __m128i interleaveHalves(__m128i v) { return _mm_unpacklo_epi8(v, _mm_srli_si128(v, 8)); }

KW_SIMD_INLINE Rgb rgbPixels(__m128i yEven, __m128i yOdd, const Terms& t) {
  Rgb p;
  p.r = interleaveHalves(_mm_packus_epi16(_mm_add_epi16(yEven, t.r), _mm_add_epi16(yOdd, t.r)));
  p.g = interleaveHalves(_mm_packus_epi16(_mm_add_epi16(yEven, t.g), _mm_add_epi16(yOdd, t.g)));
  p.b = interleaveHalves(_mm_packus_epi16(_mm_add_epi16(yEven, t.b), _mm_add_epi16(yOdd, t.b)));
  return p;
}

KW_SIMD_INLINE __m128i grey16(__m128i y, const Terms& t) {
  const __m128i r = clampByte16(_mm_add_epi16(y, t.r));
  const __m128i g = clampByte16(_mm_add_epi16(y, t.g));
  const __m128i b = clampByte16(_mm_add_epi16(y, t.b));
  const __m128i sum =
      _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(30)), _mm_mullo_epi16(g, _mm_set1_epi16(59))),
                    _mm_mullo_epi16(b, _mm_set1_epi16(11)));
  return divideBy100(sum);
}

KW_SIMD_INLINE __m128i greyPixels(__m128i yEven, __m128i yOdd, const Terms& t) {
  return interleaveHalves(_mm_packus_epi16(grey16(yEven, t), grey16(yOdd, t)));
}

// Writes 16 RGB pixels of three bytes.
struct Sink3 {
  uint8_t* base;
  Interleave3 shuffle;
  KW_SIMD_TARGET explicit Sink3(const PixelLayout& l) : base(l.base), shuffle(l.offset) {}
  KW_SIMD_INLINE void put(ptrdiff_t pixel, const Rgb& p) const { shuffle.store(base + 3 * pixel, p.r, p.g, p.b); }
};

// Writes 16 pixels of four bytes: RGB plus alpha 255, or RGB keeping the
// fourth byte (offset[3] == -1) as it is.
template <bool kKeepFourth>
struct Sink4 {
  uint8_t* base;
  Interleave4 shuffle;
  __m128i keep;
  KW_SIMD_TARGET explicit Sink4(const PixelLayout& l) : base(l.base), shuffle(l.offset) {
    int kept = 0 + 1 + 2 + 3;
    for (int c = 0; c < 3; ++c) kept -= l.offset[c];
    keep = _mm_set1_epi32(static_cast<int>(0xFFu << (8 * kept)));
  }
  KW_SIMD_INLINE void put(ptrdiff_t pixel, const Rgb& p) const {
    uint8_t* dst = base + 4 * pixel;
    if constexpr (kKeepFourth) {
      for (int part = 0; part < 4; ++part) {
        const __m128i v = shuffle.part(part, p.r, p.g, p.b, _mm_setzero_si128());
        ColourSimd::store(dst + 16 * part, _mm_or_si128(v, _mm_and_si128(load(dst + 16 * part), keep)));
      }
    } else {
      shuffle.store(dst, p.r, p.g, p.b, _mm_set1_epi8(-1));
    }
  }
};

// Packed 4:2:2, 8 pairs per step, from three independent pointers: the 32
// bytes from each pointer hold the pair's byte in the low byte of every
// 32-bit lane (luma: Y0 low, Y1 at byte 2). Used while one more pair follows,
// so no load passes the last byte the scalar loop would read.
struct Packed422 {
  __m128i yEven, yOdd, u, v;
  KW_SIMD_INLINE Packed422(const uint8_t* y, const uint8_t* pu, const uint8_t* pv) {
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i ya = load(y), yb = load(y + 16);
    yEven = _mm_packs_epi32(_mm_and_si128(ya, low), _mm_and_si128(yb, low));
    yOdd = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(ya, 16), low), _mm_and_si128(_mm_srli_epi32(yb, 16), low));
    u = _mm_packs_epi32(_mm_and_si128(load(pu), low), _mm_and_si128(load(pu + 16), low));
    v = _mm_packs_epi32(_mm_and_si128(load(pv), low), _mm_and_si128(load(pv + 16), low));
  }
};

// The same from one U Y0 V Y1 buffer: the 32 bytes at `p` are exactly the 8 pairs.
KW_SIMD_INLINE __m128i gather422(__m128i first, __m128i second, int byte) {
  const __m128i lowHalf =
      _mm_setr_epi8(byte, -1, byte + 4, -1, byte + 8, -1, byte + 12, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i highHalf =
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, byte, -1, byte + 4, -1, byte + 8, -1, byte + 12, -1);
  return _mm_or_si128(_mm_shuffle_epi8(first, lowHalf), _mm_shuffle_epi8(second, highHalf));
}

struct Interleaved422 {
  __m128i yEven, yOdd, u, v;
  KW_SIMD_INLINE explicit Interleaved422(const uint8_t* p) {
    const __m128i a = load(p), b = load(p + 16);
    u = gather422(a, b, 0);
    yEven = gather422(a, b, 1);
    v = gather422(a, b, 2);
    yOdd = gather422(a, b, 3);
  }
};

// Pairs [k, end) of `total`; returns the first pair left to the scalar loop.
// kInterleaved: y == u + 1 and v == u + 2, the buffer in the documented order.
template <bool kInterleaved, class Sink>
KW_SIMD_TARGET size_t yuv422Rgb(size_t k, size_t end, size_t total, const uint8_t* y, const uint8_t* u,
                                const uint8_t* v, const Sink& sink) {
  if constexpr (kInterleaved) {
    for (; k + 8 <= end; k += 8) {
      const Interleaved422 in(u + 4 * k);
      sink.put(static_cast<ptrdiff_t>(2 * k), rgbPixels(in.yEven, in.yOdd, chromaTerms(in.u, in.v)));
    }
  } else {
    for (; k + 8 <= end && k + 9 <= total; k += 8) {
      const Packed422 in(y + 4 * k, u + 4 * k, v + 4 * k);
      sink.put(static_cast<ptrdiff_t>(2 * k), rgbPixels(in.yEven, in.yOdd, chromaTerms(in.u, in.v)));
    }
  }
  return k;
}

template <bool kInterleaved>
KW_SIMD_TARGET size_t yuv422Grey(size_t k, size_t end, size_t total, const uint8_t* y, const uint8_t* u,
                                 const uint8_t* v, uint8_t* grey) {
  if constexpr (kInterleaved) {
    for (; k + 8 <= end; k += 8) {
      const Interleaved422 in(u + 4 * k);
      store(grey + 2 * k, greyPixels(in.yEven, in.yOdd, chromaTerms(in.u, in.v)));
    }
  } else {
    for (; k + 8 <= end && k + 9 <= total; k += 8) {
      const Packed422 in(y + 4 * k, u + 4 * k, v + 4 * k);
      store(grey + 2 * k, greyPixels(in.yEven, in.yOdd, chromaTerms(in.u, in.v)));
    }
  }
  return k;
}

// ---- 256-bit lanes (4:2:0 to RGB and RGBA, 4:2:2 to RGB and grey) -------------
//
// The 128-bit steps above, with each 128-bit half of a register doing what
// one 128-bit register does there: every shuffle, unpack and pack works
// within halves, so the low half holds pairs 0..7 and the high half pairs
// 8..15 from load to store, and the 32 grey bytes leave in pixel order.

KW_AVX2_INLINE __m256i load2x(const uint8_t* low, const uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(load(low)), load(high), 1);
}

KW_AVX2_INLINE __m256i gather422x2(__m256i first, __m256i second, int byte) {
  const __m256i lowHalf = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(byte, -1, byte + 4, -1, byte + 8, -1, byte + 12, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  const __m256i highHalf = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, byte, -1, byte + 4, -1, byte + 8, -1, byte + 12, -1));
  return _mm256_or_si256(_mm256_shuffle_epi8(first, lowHalf), _mm256_shuffle_epi8(second, highHalf));
}

KW_AVX2_INLINE __m256i greenSumx2(__m256i uv) {
  const __m256i high = _mm256_madd_epi16(
      uv, _mm256_setr_epi16(-11277, -23401, -11277, -23401, -11277, -23401, -11277, -23401, -11277, -23401, -11277,
                            -23401, -11277, -23401, -11277, -23401));
  const __m256i low = _mm256_madd_epi16(uv, _mm256_setr_epi16(15, 4, 15, 4, 15, 4, 15, 4, 15, 4, 15, 4, 15, 4, 15, 4));
  return _mm256_add_epi32(_mm256_slli_epi32(high, 6), low);
}

// chromaTerms, 8 units per half.
struct Terms2 {
  __m256i r, g, b;
};

KW_AVX2_INLINE Terms2 chromaTermsx2(__m256i u16, __m256i v16) {
  const __m256i cu = _mm256_sub_epi16(u16, _mm256_set1_epi16(128));
  const __m256i cv = _mm256_sub_epi16(v16, _mm256_set1_epi16(128));
  Terms2 t;
  t.r = _mm256_add_epi16(cv, _mm256_mulhi_epi16(cv, _mm256_set1_epi16(26346)));
  t.b = _mm256_add_epi16(_mm256_add_epi16(cu, cu), _mm256_mulhi_epi16(cu, _mm256_set1_epi16(-14942)));
  const __m256i bias = _mm256_set1_epi32(7);
  const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(greenSumx2(_mm256_unpacklo_epi16(cu, cv)), bias), 21);
  const __m256i hi = _mm256_srai_epi32(_mm256_add_epi32(greenSumx2(_mm256_unpackhi_epi16(cu, cv)), bias), 21);
  t.g = _mm256_packs_epi32(lo, hi);
  return t;
}

KW_AVX2_INLINE __m256i interleaveHalvesx2(__m256i v) { return _mm256_unpacklo_epi8(v, _mm256_srli_si256(v, 8)); }

// rgbPixels: 16 pixels per half, the low half's pixels first.
KW_AVX2_INLINE void rgbPixelsx2(__m256i yEven, __m256i yOdd, const Terms2& t, Rgb& low, Rgb& high) {
  const __m256i r = interleaveHalvesx2(_mm256_packus_epi16(_mm256_add_epi16(yEven, t.r), _mm256_add_epi16(yOdd, t.r)));
  const __m256i g = interleaveHalvesx2(_mm256_packus_epi16(_mm256_add_epi16(yEven, t.g), _mm256_add_epi16(yOdd, t.g)));
  const __m256i b = interleaveHalvesx2(_mm256_packus_epi16(_mm256_add_epi16(yEven, t.b), _mm256_add_epi16(yOdd, t.b)));
  low = Rgb{_mm256_castsi256_si128(r), _mm256_castsi256_si128(g), _mm256_castsi256_si128(b)};
  high = Rgb{_mm256_extracti128_si256(r, 1), _mm256_extracti128_si256(g, 1), _mm256_extracti128_si256(b, 1)};
}

// The grey of 8 luma lanes per half with the chroma terms.
KW_AVX2_INLINE __m256i grey16x2(__m256i y, const Terms2& t) {
  const __m256i r = clampByte16x2(_mm256_add_epi16(y, t.r));
  const __m256i g = clampByte16x2(_mm256_add_epi16(y, t.g));
  const __m256i b = clampByte16x2(_mm256_add_epi16(y, t.b));
  const __m256i sum = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(r, _mm256_set1_epi16(30)), _mm256_mullo_epi16(g, _mm256_set1_epi16(59))),
      _mm256_mullo_epi16(b, _mm256_set1_epi16(11)));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(5243)), 3);  // / 100
}

// Packed 4:2:2 as Packed422 and Interleaved422 read it, 16 pairs per step:
// pairs 0..7 in the low halves, 8..15 in the high halves.
struct Pairs422x2 {
  __m256i yEven, yOdd, u, v;
};

KW_AVX2_INLINE Pairs422x2 interleaved422x2(const uint8_t* p) {
  const __m256i a = load2x(p, p + 32), b = load2x(p + 16, p + 48);
  return Pairs422x2{gather422x2(a, b, 1), gather422x2(a, b, 3), gather422x2(a, b, 0), gather422x2(a, b, 2)};
}

KW_AVX2_INLINE __m256i lowBytes32x2(const uint8_t* p) {
  const __m256i low = _mm256_set1_epi32(0xFF);
  return _mm256_packs_epi32(_mm256_and_si256(load2x(p, p + 32), low), _mm256_and_si256(load2x(p + 16, p + 48), low));
}

KW_AVX2_INLINE Pairs422x2 packed422x2(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
  return Pairs422x2{lowBytes32x2(y), lowBytes32x2(y + 2), lowBytes32x2(u), lowBytes32x2(v)};
}

// clamp(Y + term) on bytes for the luma bytes of 16 pairs and the term of
// each pair (16-bit lanes, pair k's luma in bytes 2k and 2k + 1): the
// positive part added and the negative part subtracted, both saturating.
KW_AVX2_INLINE __m256i clampedChannel(__m256i luma, __m256i term) {
  const __m256i twice = _mm256_set1_epi16(0x0101);  // a byte value into both bytes of its lane
  const __m256i positive = _mm256_max_epi16(term, _mm256_setzero_si256());
  const __m256i negative = _mm256_sub_epi16(positive, term);
  return _mm256_subs_epu8(_mm256_adds_epu8(luma, _mm256_mullo_epi16(positive, twice)),
                          _mm256_mullo_epi16(negative, twice));
}

// 30 R + 59 G + 11 B of the even (kOdd = 0) or odd pixel of every pair.
template <int kOdd>
KW_AVX2_INLINE __m256i weightedSum(__m256i r, __m256i g, __m256i b) {
  constexpr int kShift = kOdd ? 8 : 0;
  return _mm256_add_epi16(_mm256_add_epi16(_mm256_maddubs_epi16(r, _mm256_set1_epi16(30 << kShift)),
                                           _mm256_maddubs_epi16(g, _mm256_set1_epi16(59 << kShift))),
                          _mm256_maddubs_epi16(b, _mm256_set1_epi16(11 << kShift)));
}

// Grey of 16 pairs (32 pixels) of one U Y0 V Y1 buffer, in pixel order. The
// channels are clamped on bytes, 32 pixels per register, and weighted by
// byte multiply-adds; the sums and the division by 100 are those of the
// other loops.
KW_AVX2_INLINE __m256i grey422x2(const uint8_t* p) {
  // Each 128-bit half: the luma bytes of its 4 pairs, then their U, V bytes.
  const __m256i split =
      _mm256_broadcastsi128_si256(_mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12, 14));
  const __m256i a = _mm256_shuffle_epi8(load256(p), split), b = _mm256_shuffle_epi8(load256(p + 32), split);
  // Pairs 0..3, 8..11 in the low half, 4..7, 12..15 in the high one.
  const __m256i luma = _mm256_unpacklo_epi64(a, b), uv = _mm256_unpackhi_epi64(a, b);
  const Terms2 t = chromaTermsx2(evenBytes256(uv), oddBytes256(uv));
  const __m256i r = clampedChannel(luma, t.r), g = clampedChannel(luma, t.g), bl = clampedChannel(luma, t.b);
  const __m256i divisor = _mm256_set1_epi16(5243);  // x / 100 = (x * 5243) >> 19 for x in [0, 25500]
  const __m256i even = _mm256_srli_epi16(_mm256_mulhi_epu16(weightedSum<0>(r, g, bl), divisor), 3);
  const __m256i odd = _mm256_srli_epi16(_mm256_mulhi_epu16(weightedSum<1>(r, g, bl), divisor), 3);
  return _mm256_permute4x64_epi64(joinEvenOdd256(even, odd), _MM_SHUFFLE(3, 1, 2, 0));
}

// Pairs [k, end) of `total`, 16 pairs per step; returns the first pair left
// to the 128-bit loops. kInterleaved as for yuv422Rgb; from three pointers
// the loop stops while the loads of one more step would pass the last byte
// the scalar loop reads.
template <bool kInterleaved>
KW_AVX2_TARGET size_t yuv422GreyAvx2(size_t k, size_t end, size_t total, const uint8_t* y, const uint8_t* u,
                                     const uint8_t* v, uint8_t* grey) {
  if constexpr (kInterleaved) {
    for (; k + 16 <= end; k += 16) store256(grey + 2 * k, grey422x2(u + 4 * k));
  } else {
    for (; k + 16 <= end && k + 17 <= total; k += 16) {
      const Pairs422x2 in = packed422x2(y + 4 * k, u + 4 * k, v + 4 * k);
      const Terms2 t = chromaTermsx2(in.u, in.v);
      const __m256i bytes = _mm256_packus_epi16(grey16x2(in.yEven, t), grey16x2(in.yOdd, t));
      store256(grey + 2 * k, interleaveHalvesx2(bytes));
    }
  }
  return k;
}

template <bool kInterleaved, class Sink>
KW_AVX2_TARGET size_t yuv422RgbAvx2(size_t k, size_t end, size_t total, const uint8_t* y, const uint8_t* u,
                                    const uint8_t* v, const Sink& sink) {
  for (; k + 16 <= end && (kInterleaved || k + 17 <= total); k += 16) {
    const Pairs422x2 in = kInterleaved ? interleaved422x2(u + 4 * k) : packed422x2(y + 4 * k, u + 4 * k, v + 4 * k);
    const Terms2 t = chromaTermsx2(in.u, in.v);
    Rgb first, second;
    rgbPixelsx2(in.yEven, in.yOdd, t, first, second);
    sink.put(static_cast<ptrdiff_t>(2 * k), first);
    sink.put(static_cast<ptrdiff_t>(2 * k + 16), second);
  }
  return k;
}

// One chroma row of 4:2:0 for one or two luma rows, 16 pairs per step;
// returns the first pair left to yuv420Rows.
template <bool kInterleavedVU, class Sink>
KW_AVX2_TARGET size_t yuv420RowsAvx2(size_t pairs, const uint8_t* y0, const uint8_t* y1,
                                                      const uint8_t* cu, const uint8_t* cv, const Sink& sink,
                                                      ptrdiff_t pixel0, ptrdiff_t pixel1) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  size_t k = 0;
  for (; k + 16 <= pairs; k += 16) {
    __m256i u16, v16;
    if (kInterleavedVU) {
      const __m256i vu = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cv + 2 * k));  // V even, U odd
      v16 = _mm256_and_si256(vu, low);
      u16 = _mm256_srli_epi16(vu, 8);
    } else {
      u16 = _mm256_cvtepu8_epi16(load(cu + k));
      v16 = _mm256_cvtepu8_epi16(load(cv + k));
    }
    const Terms2 t = chromaTermsx2(u16, v16);
    for (int r = 0; r < 2; ++r) {
      const uint8_t* luma = r == 0 ? y0 : y1;
      if (!luma) break;
      const ptrdiff_t pixel = (r == 0 ? pixel0 : pixel1) + static_cast<ptrdiff_t>(2 * k);
      const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + 2 * k));
      Rgb first, second;
      rgbPixelsx2(_mm256_and_si256(l, low), _mm256_srli_epi16(l, 8), t, first, second);
      sink.put(pixel, first);
      sink.put(pixel + 16, second);
    }
  }
  return k;
}

// One chroma row of 4:2:0 for one or two luma rows, 8 pairs per step from
// pair k on. Returns the pairs converted in each row.
template <bool kInterleavedVU, class Sink>
KW_SIMD_TARGET size_t yuv420Rows(size_t k, size_t pairs, const uint8_t* y0, const uint8_t* y1, const uint8_t* cu,
                                 const uint8_t* cv, const Sink& sink, ptrdiff_t pixel0, ptrdiff_t pixel1) {
  for (; k + 8 <= pairs; k += 8) {
    __m128i u16, v16;
    if (kInterleavedVU) {
      const __m128i vu = load(cv + 2 * k);  // V at even bytes, U at odd bytes
      v16 = evenBytes(vu);
      u16 = oddBytes(vu);
    } else {
      u16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cu + k)), _mm_setzero_si128());
      v16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cv + k)), _mm_setzero_si128());
    }
    const Terms t = chromaTerms(u16, v16);
    const __m128i l0 = load(y0 + 2 * k);
    sink.put(pixel0 + static_cast<ptrdiff_t>(2 * k), rgbPixels(evenBytes(l0), oddBytes(l0), t));
    if (y1) {
      const __m128i l1 = load(y1 + 2 * k);
      sink.put(pixel1 + static_cast<ptrdiff_t>(2 * k), rgbPixels(evenBytes(l1), oddBytes(l1), t));
    }
  }
  return k;
}
// Packed 4:1:1 from one U Y0 Y1 V Y2 Y3 buffer, 8 groups (48 bytes, 32
// pixels) per step. Byte shuffles gather a value of each group, or the luma
// of 8 pixels, into 16-bit lanes; each group's terms are spread over its four
// pixels.
struct Gather411 {
  __m128i u[3], v[3], luma[4][3], spread[4];

  KW_SIMD_TARGET Gather411() {
    int bytes[8];
    for (int g = 0; g < 8; ++g) bytes[g] = 6 * g;
    fill(u, bytes);
    for (int g = 0; g < 8; ++g) bytes[g] = 6 * g + 3;
    fill(v, bytes);
    static const int lumaOffset[4] = {1, 2, 4, 5};
    for (int part = 0; part < 4; ++part) {
      for (int i = 0; i < 8; ++i) {
        const int pixel = 8 * part + i;
        bytes[i] = 6 * (pixel / 4) + lumaOffset[pixel % 4];
      }
      fill(luma[part], bytes);
    }
    for (int part = 0; part < 4; ++part) {
      alignas(16) int8_t m[16];
      for (int i = 0; i < 8; ++i) {
        const int group = 2 * part + i / 4;
        m[2 * i] = static_cast<int8_t>(2 * group);
        m[2 * i + 1] = static_cast<int8_t>(2 * group + 1);
      }
      spread[part] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
    }
  }

  // Masks that move byte bytes[i] of the 48 to the low byte of lane i.
  KW_SIMD_TARGET static void fill(__m128i* masks, const int bytes[8]) {
    for (int part = 0; part < 3; ++part) {
      alignas(16) int8_t m[16];
      for (int i = 0; i < 8; ++i) {
        const int at = bytes[i] - 16 * part;
        m[2 * i] = at >= 0 && at < 16 ? static_cast<int8_t>(at) : int8_t(-1);
        m[2 * i + 1] = -1;
      }
      masks[part] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
    }
  }

  KW_SIMD_INLINE static __m128i gather(const __m128i in[3], const __m128i masks[3]) {
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in[0], masks[0]), _mm_shuffle_epi8(in[1], masks[1])),
                        _mm_shuffle_epi8(in[2], masks[2]));
  }
};

// Groups [k, end); returns the first group left to the scalar loop.
// out.put(pixel, lanes) takes 16 pixels at a time: for each 8-pixel half the
// R, G and B terms of its pixels and their luma, as 16-bit lanes.
template <class Out>
KW_SIMD_TARGET size_t yuv411Groups(size_t k, size_t end, const uint8_t* u, const Out& out) {
  static const Gather411 masks;
  for (; k + 8 <= end; k += 8) {
    const uint8_t* p = u + 6 * k;
    const __m128i in[3] = {load(p), load(p + 16), load(p + 32)};
    const Terms t = chromaTerms(Gather411::gather(in, masks.u), Gather411::gather(in, masks.v));
    for (int half = 0; half < 2; ++half) {
      __m128i lanes[2][4];  // [8-pixel part][r, g, b, luma]
      for (int q = 0; q < 2; ++q) {
        const int part = 2 * half + q;
        lanes[q][0] = _mm_shuffle_epi8(t.r, masks.spread[part]);
        lanes[q][1] = _mm_shuffle_epi8(t.g, masks.spread[part]);
        lanes[q][2] = _mm_shuffle_epi8(t.b, masks.spread[part]);
        lanes[q][3] = Gather411::gather(in, masks.luma[part]);
      }
      out.put(static_cast<ptrdiff_t>(4 * k + 16 * half), lanes);
    }
  }
  return k;
}

struct Rgb411 {
  Sink3 sink;
  KW_SIMD_INLINE void put(ptrdiff_t pixel, const __m128i lanes[2][4]) const {
    Rgb p;
    p.r = _mm_packus_epi16(_mm_add_epi16(lanes[0][3], lanes[0][0]), _mm_add_epi16(lanes[1][3], lanes[1][0]));
    p.g = _mm_packus_epi16(_mm_add_epi16(lanes[0][3], lanes[0][1]), _mm_add_epi16(lanes[1][3], lanes[1][1]));
    p.b = _mm_packus_epi16(_mm_add_epi16(lanes[0][3], lanes[0][2]), _mm_add_epi16(lanes[1][3], lanes[1][2]));
    sink.put(pixel, p);
  }
};

struct Grey411 {
  uint8_t* grey;
  KW_SIMD_INLINE void put(ptrdiff_t pixel, const __m128i lanes[2][4]) const {
    const Terms t0{lanes[0][0], lanes[0][1], lanes[0][2]}, t1{lanes[1][0], lanes[1][1], lanes[1][2]};
    store(grey + pixel, _mm_packus_epi16(grey16(lanes[0][3], t0), grey16(lanes[1][3], t1)));
  }
};

// 4:1:1 on 256-bit registers, 16 groups (96 bytes, 64 pixels) per step: the
// low halves do groups 0..7 as yuv411Groups does, the high halves groups
// 8..15. out.put(pixel, lanes) takes the 64 pixels: lanes[part] holds the
// R, G and B terms and the luma of pixels 8 part.. 8 part + 7 (low halves)
// and 32 + 8 part.. (high halves).
KW_AVX2_INLINE __m256i gather411x2(const __m256i in[3], const __m128i masks[3]) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(in[0], _mm256_broadcastsi128_si256(masks[0])),
                                         _mm256_shuffle_epi8(in[1], _mm256_broadcastsi128_si256(masks[1]))),
                         _mm256_shuffle_epi8(in[2], _mm256_broadcastsi128_si256(masks[2])));
}

template <class Out>
KW_AVX2_TARGET size_t yuv411GroupsAvx2(size_t k, size_t end, const uint8_t* u, const Out& out) {
  static const Gather411 masks;
  for (; k + 16 <= end; k += 16) {
    const uint8_t* p = u + 6 * k;
    const __m256i in[3] = {load2x(p, p + 48), load2x(p + 16, p + 64), load2x(p + 32, p + 80)};
    const Terms2 t = chromaTermsx2(gather411x2(in, masks.u), gather411x2(in, masks.v));
    __m256i lanes[4][4];
    for (int part = 0; part < 4; ++part) {
      const __m256i spread = _mm256_broadcastsi128_si256(masks.spread[part]);
      lanes[part][0] = _mm256_shuffle_epi8(t.r, spread);
      lanes[part][1] = _mm256_shuffle_epi8(t.g, spread);
      lanes[part][2] = _mm256_shuffle_epi8(t.b, spread);
      lanes[part][3] = gather411x2(in, masks.luma[part]);
    }
    out.put(static_cast<ptrdiff_t>(4 * k), lanes);
  }
  return k;
}

// Bytes of pixels 0..15 | 32..47 and 16..31 | 48..63 to pixels 0..31 and 32..63.
KW_AVX2_INLINE void pixelOrder411(__m256i first, __m256i second, __m256i& low, __m256i& high) {
  low = _mm256_permute2x128_si256(first, second, 0x20);
  high = _mm256_permute2x128_si256(first, second, 0x31);
}

struct Rgb411x2 {
  Sink3 sink;
  KW_AVX2_INLINE void put(ptrdiff_t pixel, const __m256i lanes[4][4]) const {
    __m256i low[3], high[3];
    for (int c = 0; c < 3; ++c) {
      const __m256i first = _mm256_packus_epi16(_mm256_add_epi16(lanes[0][3], lanes[0][c]),
                                                _mm256_add_epi16(lanes[1][3], lanes[1][c]));
      const __m256i second = _mm256_packus_epi16(_mm256_add_epi16(lanes[2][3], lanes[2][c]),
                                                 _mm256_add_epi16(lanes[3][3], lanes[3][c]));
      pixelOrder411(first, second, low[c], high[c]);
    }
    sink.shuffle.store(sink.base + 3 * pixel, low[0], low[1], low[2]);
    sink.shuffle.store(sink.base + 3 * (pixel + 32), high[0], high[1], high[2]);
  }
};

struct Grey411x2 {
  uint8_t* grey;
  KW_AVX2_INLINE void put(ptrdiff_t pixel, const __m256i lanes[4][4]) const {
    __m256i g[4];
    for (int part = 0; part < 4; ++part)
      g[part] = grey16x2(lanes[part][3], Terms2{lanes[part][0], lanes[part][1], lanes[part][2]});
    __m256i low, high;
    pixelOrder411(_mm256_packus_epi16(g[0], g[1]), _mm256_packus_epi16(g[2], g[3]), low, high);
    store256(grey + pixel, low);
    store256(grey + pixel + 32, high);
  }
};
#endif

}  // namespace

void VideoBase::convertYUV411ToRGB(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* r,
                                   uint8_t* g, uint8_t* b) {
  if (h < 1 || w < 4) return;
  const YuvTables& t = tables();
  const size_t perRow = static_cast<size_t>(w / 4 > 1 ? w / 4 : 1);
  bool vector = false;
#ifdef KW_COLOUR_SIMD
  uint8_t* const channels[3] = {r, g, b};
  PixelLayout layout;
  vector = available() && y == u + 1 && v == u + 3 && resolveLayout(channels, 3, 3, layout);
#endif
  ColourBands::run(h, 4 * perRow, [&](int first, int last) {
    size_t k0 = first * perRow;
    const size_t k1 = last * perRow;
#ifdef KW_COLOUR_SIMD
    if (vector && avx2Available()) k0 = yuv411GroupsAvx2(k0, k1, u, Rgb411x2{Sink3(layout)});
    if (vector) k0 = yuv411Groups(k0, k1, u, Rgb411{Sink3(layout)});
#endif
    const uint8_t *py = y + 6 * k0, *pu = u + 6 * k0, *pv = v + 6 * k0;
    uint8_t *pr = r + 12 * k0, *pg = g + 12 * k0, *pb = b + 12 * k0;
    for (size_t k = k0; k < k1; ++k) {
      Chroma c(t, *pu, *pv);
      putRGB(t, c, py[0], pr, pg, pb);
      putRGB(t, c, py[1], pr + 3, pg + 3, pb + 3);
      putRGB(t, c, py[3], pr + 6, pg + 6, pb + 6);
      putRGB(t, c, py[4], pr + 9, pg + 9, pb + 9);
      py += 6, pu += 6, pv += 6;
      pr += 12, pg += 12, pb += 12;
    }
  });
}

void VideoBase::convertYUV411ToGrey(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* grey) {
  if (h < 1 || w < 4) return;
  const YuvTables& t = tables();
  const size_t perRow = static_cast<size_t>(w / 4 > 1 ? w / 4 : 1);
  bool vector = false;
#ifdef KW_COLOUR_SIMD
  vector = available() && y == u + 1 && v == u + 3;
#endif
  ColourBands::run(h, 4 * perRow, [&](int first, int last) {
    size_t k0 = first * perRow;
    const size_t k1 = last * perRow;
#ifdef KW_COLOUR_SIMD
    if (vector && avx2Available()) k0 = yuv411GroupsAvx2(k0, k1, u, Grey411x2{grey});
    if (vector) k0 = yuv411Groups(k0, k1, u, Grey411{grey});
#endif
    const uint8_t *py = y + 6 * k0, *pu = u + 6 * k0, *pv = v + 6 * k0;
    uint8_t* out = grey + 4 * k0;
    for (size_t k = k0; k < k1; ++k) {
      Chroma c(t, *pu, *pv);
      out[0] = greyOf(t, c, py[0]);
      out[1] = greyOf(t, c, py[1]);
      out[2] = greyOf(t, c, py[3]);
      out[3] = greyOf(t, c, py[4]);
      py += 6, pu += 6, pv += 6;
      out += 4;
    }
  });
}

void VideoBase::convertYUV422ToRGB(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* r,
                                   uint8_t* g, uint8_t* b, int extraBytes) {
  if (h < 1 || w < 2) return;
  const YuvTables& t = tables();
  const size_t perRow = static_cast<size_t>(w < 4 ? 1 : w / 2);
  const size_t total = perRow * static_cast<size_t>(h);
  const int step = 3 + extraBytes;
  int vectorStep = 0;  // 3 or 4 when the vector loops can write the pixels
  [[maybe_unused]] const bool interleaved = y == u + 1 && v == u + 2;
#ifdef KW_COLOUR_SIMD
  uint8_t* const channels[3] = {r, g, b};
  PixelLayout layout;
  if (available() && (extraBytes == 0 || extraBytes == 1) && resolveLayout(channels, 3, step, layout))
    vectorStep = step;
#endif
  ColourBands::run(h, 2 * perRow, [&](int first, int last) {
    size_t k = first * perRow;
    const size_t end = last * perRow;
#ifdef KW_COLOUR_SIMD
    if (vectorStep != 0 && avx2Available()) {
      if (vectorStep == 3 && interleaved)
        k = yuv422RgbAvx2<true>(k, end, total, y, u, v, Sink3(layout));
      else if (vectorStep == 3)
        k = yuv422RgbAvx2<false>(k, end, total, y, u, v, Sink3(layout));
      else if (interleaved)
        k = yuv422RgbAvx2<true>(k, end, total, y, u, v, Sink4<true>(layout));
      else
        k = yuv422RgbAvx2<false>(k, end, total, y, u, v, Sink4<true>(layout));
    }
    if (vectorStep == 3 && interleaved)
      k = yuv422Rgb<true>(k, end, total, y, u, v, Sink3(layout));
    else if (vectorStep == 3)
      k = yuv422Rgb<false>(k, end, total, y, u, v, Sink3(layout));
    else if (vectorStep == 4 && interleaved)
      k = yuv422Rgb<true>(k, end, total, y, u, v, Sink4<true>(layout));
    else if (vectorStep == 4)
      k = yuv422Rgb<false>(k, end, total, y, u, v, Sink4<true>(layout));
#endif
    const size_t pairStep = 2 * static_cast<size_t>(step);
    const uint8_t *py = y + 4 * k, *pu = u + 4 * k, *pv = v + 4 * k;
    uint8_t *pr = r + pairStep * k, *pg = g + pairStep * k, *pb = b + pairStep * k;
    for (; k < end; ++k) {
      Chroma c(t, *pu, *pv);
      putRGB(t, c, py[0], pr, pg, pb);
      putRGB(t, c, py[2], pr + step, pg + step, pb + step);
      py += 4, pu += 4, pv += 4;
      pr += pairStep, pg += pairStep, pb += pairStep;
    }
  });
}

void VideoBase::convertYUV422ToGrey(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* grey) {
  if (h < 1 || w < 2) return;
  const YuvTables& t = tables();
  const size_t perRow = static_cast<size_t>(w < 4 ? 1 : w / 2);
  const size_t total = perRow * static_cast<size_t>(h);
  [[maybe_unused]] const bool interleaved = y == u + 1 && v == u + 2;
  ColourBands::run(h, 2 * perRow, [&](int first, int last) {
    size_t k = first * perRow;
    const size_t end = last * perRow;
#ifdef KW_COLOUR_SIMD
    if (available()) {
      if (avx2Available())
        k = interleaved ? yuv422GreyAvx2<true>(k, end, total, y, u, v, grey)
                        : yuv422GreyAvx2<false>(k, end, total, y, u, v, grey);
      if (interleaved)
        k = yuv422Grey<true>(k, end, total, y, u, v, grey);
      else
        k = yuv422Grey<false>(k, end, total, y, u, v, grey);
    }
#endif
    const uint8_t *py = y + 4 * k, *pu = u + 4 * k, *pv = v + 4 * k;
    uint8_t* out = grey + 2 * k;
    for (; k < end; ++k) {
      Chroma c(t, *pu, *pv);
      out[0] = greyOf(t, c, py[0]);
      out[1] = greyOf(t, c, py[2]);
      py += 4, pu += 4, pv += 4;
      out += 2;
    }
  });
}

namespace {

// The scalar loop for pairs [first, pairs) of one row.
template <bool kInterleavedVU, bool kAlpha>
void convert420Tail(const YuvTables& t, size_t first, size_t pairs, const uint8_t* y, const uint8_t* cu,
                    const uint8_t* cv, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) {
  const size_t step = kAlpha ? 4 : 3;
  const size_t chromaStep = kInterleavedVU ? 2 : 1;
  for (size_t k = first; k < pairs; ++k) {
    Chroma c(t, cu[k * chromaStep], cv[k * chromaStep]);
    const size_t o = 2 * step * k;
    putRGB(t, c, y[2 * k], r + o, g + o, b + o);
    putRGB(t, c, y[2 * k + 1], r + o + step, g + o + step, b + o + step);
    if (kAlpha) a[o] = a[o + step] = 255;
  }
}

// Planar and semi-planar 4:2:0: every chroma row serves two luma rows. Luma
// rows are 2 * pairs bytes apart, output rows 2 * pairs pixels. `sink` (null
// for the scalar loops only) writes the vector part of each row.
template <bool kInterleavedVU, bool kAlpha, class Sink>
void convert420Rows(int h, size_t pairs, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* r, uint8_t* g,
                    uint8_t* b, uint8_t* a, const Sink* sink) {
  const YuvTables& t = tables();
  const size_t step = kAlpha ? 4 : 3;
  const size_t chromaRow = kInterleavedVU ? 2 * pairs : pairs;
  const size_t lumaRow = 2 * pairs;
  const size_t outRow = 2 * pairs * step;
  ColourBands::run((h + 1) / 2, 4 * pairs, [&](int firstPair, int lastPair) {
    for (int row = 2 * firstPair; row < h && row < 2 * lastPair; row += 2) {
      const bool two = row + 1 < h;
      const uint8_t* y0 = y + static_cast<size_t>(row) * lumaRow;
      const uint8_t* y1 = two ? y0 + lumaRow : nullptr;
      const uint8_t* cu = u + static_cast<size_t>(row / 2) * chromaRow;
      const uint8_t* cv = v + static_cast<size_t>(row / 2) * chromaRow;
      const size_t o0 = static_cast<size_t>(row) * outRow;
      size_t done = 0;
#ifdef KW_COLOUR_SIMD
      if constexpr (!std::is_same_v<Sink, std::nullptr_t>) {
        const ptrdiff_t pixel0 = static_cast<ptrdiff_t>(row) * static_cast<ptrdiff_t>(lumaRow);
        const ptrdiff_t pixel1 = pixel0 + static_cast<ptrdiff_t>(lumaRow);
        if (avx2Available()) done = yuv420RowsAvx2<kInterleavedVU>(pairs, y0, y1, cu, cv, *sink, pixel0, pixel1);
        done = yuv420Rows<kInterleavedVU>(done, pairs, y0, y1, cu, cv, *sink, pixel0, pixel1);
      }
#endif
      convert420Tail<kInterleavedVU, kAlpha>(t, done, pairs, y0, cu, cv, r + o0, g + o0, b + o0,
                                             kAlpha ? a + o0 : nullptr);
      if (two) {
        const size_t o1 = o0 + outRow;
        convert420Tail<kInterleavedVU, kAlpha>(t, done, pairs, y1, cu, cv, r + o1, g + o1, b + o1,
                                               kAlpha ? a + o1 : nullptr);
      }
    }
  });
}

template <bool kInterleavedVU, bool kAlpha>
void convert420(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* r, uint8_t* g, uint8_t* b,
                uint8_t* a) {
  if (h < 1 || w < 2) return;
  const size_t pairs = static_cast<size_t>(w < 4 ? 1 : w / 2);
#ifdef KW_COLOUR_SIMD
  uint8_t* const channels[4] = {r, g, b, a};
  PixelLayout layout;
  if (available() && resolveLayout(channels, kAlpha ? 4 : 3, kAlpha ? 4 : 3, layout)) {
    if constexpr (kAlpha) {
      const Sink4<false> sink(layout);
      convert420Rows<kInterleavedVU, kAlpha>(h, pairs, y, u, v, r, g, b, a, &sink);
    } else {
      const Sink3 sink(layout);
      convert420Rows<kInterleavedVU, kAlpha>(h, pairs, y, u, v, r, g, b, a, &sink);
    }
    return;
  }
#endif
  convert420Rows<kInterleavedVU, kAlpha>(h, pairs, y, u, v, r, g, b, a, static_cast<const std::nullptr_t*>(nullptr));
}

}  // namespace

void VideoBase::convertYUV420ToRGB(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* r,
                                   uint8_t* g, uint8_t* b) {
  convert420<false, false>(w, h, y, u, v, r, g, b, nullptr);
}

void VideoBase::convertYUV420ToRGBA(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* r,
                                    uint8_t* g, uint8_t* b, uint8_t* a) {
  convert420<false, true>(w, h, y, u, v, r, g, b, a);
}

void VideoBase::convertYVU420SPToRGBA(int w, int h, const uint8_t* y, const uint8_t* vu, uint8_t* r, uint8_t* g,
                                      uint8_t* b, uint8_t* a) {
  convert420<true, true>(w, h, y, vu + 1, vu, r, g, b, a);
}

}  // namespace KRV
