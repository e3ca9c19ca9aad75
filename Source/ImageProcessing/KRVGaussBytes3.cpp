#include "ImageProcessing/KRVGaussBytes3.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "ImageProcessing/KRVGaussRows.h"

#if defined(__x86_64__)
// GCC 12's AVX-512 conversion intrinsics start from an undefined register,
// which -Wmaybe-uninitialized reports inside the compiler's own header.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define KW_GAUSS3_X86 1
#endif

namespace KRV::GaussBytes3 {

namespace {

std::atomic<unsigned> widestLanes{16};
std::atomic<unsigned> fractionBits{24};
std::atomic<bool> vbmiAllowed{true};

// The largest corner, edge and centre sums of bytes.
constexpr double kMaxCorner = 4 * 255.0, kMaxEdge = 4 * 255.0, kMaxCentre = 255.0;

#if defined(KW_GAUSS3_X86)

#define KW_GAUSS3_FMA __attribute__((target("fma")))
#define KW_GAUSS3_AVX2 __attribute__((target("avx2,fma")))
#define KW_GAUSS3_AVX512 __attribute__((target("avx512f,avx512bw,avx2,fma")))

bool haveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return have;
}

bool haveAvx512() {
  static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return have;
}

bool haveVbmi() {
  static const bool have = __builtin_cpu_supports("avx512vbmi");
  return have && vbmiAllowed.load(std::memory_order_relaxed);
}

// The byte of the double sums at value j of the row, whose horizontal
// neighbours are at l and r, in their order: the horizontal sums
// fma(k1, centre, k0·(left + right)) of the three rows, then
// fma(k1, middle, fma(k0, up + down, 0.5)), truncated.
KW_GAUSS3_FMA inline uint8_t exactValue(const Weights& w, const uint8_t* up, const uint8_t* mid, const uint8_t* down,
                                        std::size_t l, std::size_t j, std::size_t r) {
  auto horizontal = [&](const uint8_t* row) {
    return __builtin_fma(w.k1, static_cast<double>(row[j]),
                         w.k0 * (static_cast<double>(row[l]) + static_cast<double>(row[r])));
  };
  const double hu = horizontal(up), hm = horizontal(mid), hd = horizontal(down);
  double acc = __builtin_fma(w.k0, hu + hd, 0.5);
  acc = __builtin_fma(w.k1, hm, acc);
  return static_cast<uint8_t>(std::min(acc, 255.0));
}

// One value in fixed point, or by the double sums in the guard band.
KW_GAUSS3_FMA inline uint8_t fixedValue(const Weights& w, const uint8_t* up, const uint8_t* mid, const uint8_t* down,
                                        std::size_t l, std::size_t j, std::size_t r) {
  const uint32_t corner = uint32_t{up[l]} + up[r] + down[l] + down[r];
  const uint32_t edge = uint32_t{up[j]} + down[j] + mid[l] + mid[r];
  const uint32_t t = w.corner * corner + w.edge * edge + w.centre * mid[j] + w.half;
  if ((t & w.mask) - w.guard > w.limit) return exactValue(w, up, mid, down, l, j, r);
  return static_cast<uint8_t>(std::min<uint32_t>(t >> w.bits, 255));
}

// The bytes of the lanes flagged in `bad` (bit i: value j + i) by the
// double sums.
KW_GAUSS3_FMA void fixLanes(const Weights& w, const uint8_t* up, const uint8_t* mid, const uint8_t* down,
                            uint8_t* out, std::size_t c, std::size_t j, uint32_t bad) {
  while (bad != 0) {
    const std::size_t i = j + static_cast<std::size_t>(__builtin_ctz(bad));
    out[i] = exactValue(w, up, mid, down, i - c, i, i + c);
    bad &= bad - 1;
  }
}

// Sixteen bytes widened to 16 bits, and half h of sixteen such values
// widened to 32 bits.
KW_GAUSS3_AVX2 inline __m256i widen16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
KW_GAUSS3_AVX2 inline __m256i half16(__m256i v, int h) {
  return _mm256_cvtepu16_epi32(h == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1));
}

// Sixteen values j … j + 15, all with both neighbours inside the row.
KW_GAUSS3_AVX2 inline void block16(const Weights& w, const uint8_t* up, const uint8_t* mid, const uint8_t* down,
                                   uint8_t* out, std::size_t c, std::size_t j) {
  const __m256i upLeft = widen16(up + j - c), upRight = widen16(up + j + c), upCentre = widen16(up + j);
  const __m256i downLeft = widen16(down + j - c), downRight = widen16(down + j + c), downCentre = widen16(down + j);
  const __m256i midLeft = widen16(mid + j - c), midRight = widen16(mid + j + c), midCentre = widen16(mid + j);
  const __m256i corner = _mm256_add_epi16(_mm256_add_epi16(upLeft, upRight), _mm256_add_epi16(downLeft, downRight));
  const __m256i edge = _mm256_add_epi16(_mm256_add_epi16(upCentre, downCentre), _mm256_add_epi16(midLeft, midRight));
  const __m256i wCorner = _mm256_set1_epi32(static_cast<int>(w.corner));
  const __m256i wEdge = _mm256_set1_epi32(static_cast<int>(w.edge));
  const __m256i wCentre = _mm256_set1_epi32(static_cast<int>(w.centre));
  const __m256i half = _mm256_set1_epi32(static_cast<int>(w.half));
  const __m256i mask = _mm256_set1_epi32(static_cast<int>(w.mask));
  const __m256i guard = _mm256_set1_epi32(static_cast<int>(w.guard));
  const __m256i aboveLimit = _mm256_set1_epi32(static_cast<int>(w.limit + 1));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(w.bits));
  __m256i q[2];
  uint32_t bad = 0;
  for (int h = 0; h < 2; ++h) {
    __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(half16(corner, h), wCorner), _mm256_mullo_epi32(half16(edge, h), wEdge));
    t = _mm256_add_epi32(t, _mm256_add_epi32(_mm256_mullo_epi32(half16(midCentre, h), wCentre), half));
    const __m256i d = _mm256_sub_epi32(_mm256_and_si256(t, mask), guard);
    // d > limit, unsigned: max(d, limit + 1) == d.
    const __m256i unsafe = _mm256_cmpeq_epi32(_mm256_max_epu32(d, aboveLimit), d);
    bad |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(unsafe))) << (8 * h);
    q[h] = _mm256_srl_epi32(t, shift);
  }
  const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(q[0], q[1]), 0xD8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j),
                   _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
  if (bad != 0) fixLanes(w, up, mid, down, out, c, j, bad);
}

// Thirty-two values on 256-bit registers without moving bytes across
// lanes: the bytes at positions i mod 4 == m of the 32 values (m = 0..3) are
// taken apart into 32-bit lanes with masks and shifts, summed and weighted
// there, and put back at their positions with shifts and ors.
struct Lanes8 {
  __m256i corner, edge, centre, half, mask, guard, limit, low16, low8, byte1, byte2, byte3;
  __m128i shift;
};

KW_GAUSS3_AVX2 inline Lanes8 lanes8(const Weights& w) {
  Lanes8 l;
  l.corner = _mm256_set1_epi32(static_cast<int>(w.corner));
  l.edge = _mm256_set1_epi32(static_cast<int>(w.edge));
  l.centre = _mm256_set1_epi32(static_cast<int>(w.centre));
  l.half = _mm256_set1_epi32(static_cast<int>(w.half));
  l.mask = _mm256_set1_epi32(static_cast<int>(w.mask));
  l.guard = _mm256_set1_epi32(static_cast<int>(w.guard));
  // The fractions and the limit stay below 2^24, so a signed comparison serves.
  l.limit = _mm256_set1_epi32(static_cast<int>(w.limit));
  l.low16 = _mm256_set1_epi32(0xFFFF);
  l.low8 = _mm256_set1_epi16(0x00FF);
  l.byte1 = _mm256_set1_epi32(0xFF00);
  l.byte2 = _mm256_set1_epi32(0xFF0000);
  l.byte3 = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  l.shift = _mm_cvtsi32_si128(static_cast<int>(w.bits));
  return l;
}

// The bytes of 32 values at even and at odd positions, as 16-bit lanes.
KW_GAUSS3_AVX2 inline void evenOdd(const Lanes8& l, const uint8_t* p, __m256i& even, __m256i& odd) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  even = _mm256_and_si256(v, l.low8);
  odd = _mm256_srli_epi16(v, 8);
}

// Sums of four rows' bytes at even and odd positions, 16-bit lanes.
KW_GAUSS3_AVX2 inline void sum4(const Lanes8& l, const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                const uint8_t* d, __m256i& even, __m256i& odd) {
  __m256i e[4], o[4];
  evenOdd(l, a, e[0], o[0]);
  evenOdd(l, b, e[1], o[1]);
  evenOdd(l, c, e[2], o[2]);
  evenOdd(l, d, e[3], o[3]);
  even = _mm256_add_epi16(_mm256_add_epi16(e[0], e[1]), _mm256_add_epi16(e[2], e[3]));
  odd = _mm256_add_epi16(_mm256_add_epi16(o[0], o[1]), _mm256_add_epi16(o[2], o[3]));
}

// For one channel the neighbours are one byte away, and the bytes at odd
// positions of the values from j - 1 on are those at even positions from j
// on (and so on to the right): three rows of parts come from two splits each.
struct Row3 {
  __m256i leftEven, centreEven, centreOdd, rightOdd;  // leftOdd = centreEven, rightEven = centreOdd
};

KW_GAUSS3_AVX2 inline Row3 row3(const Lanes8& l, const uint8_t* p) {
  Row3 r;
  evenOdd(l, p - 1, r.leftEven, r.centreEven);
  evenOdd(l, p + 1, r.centreOdd, r.rightOdd);
  return r;
}

KW_GAUSS3_AVX2 inline __m256i low16(const Lanes8& l, __m256i v) { return _mm256_and_si256(v, l.low16); }
KW_GAUSS3_AVX2 inline __m256i high16(__m256i v) { return _mm256_srli_epi32(v, 16); }

// T of eight values from their corner, edge and centre sums.
KW_GAUSS3_AVX2 inline __m256i sums8(const Lanes8& l, __m256i corner, __m256i edge, __m256i centre) {
  const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(corner, l.corner), _mm256_mullo_epi32(edge, l.edge));
  return _mm256_add_epi32(t, _mm256_add_epi32(_mm256_mullo_epi32(centre, l.centre), l.half));
}

// Values j … j + 31, all with both neighbours inside the row; kTopByte
// when the weights have 24 fraction bits, kOneChannel when c == 1.
template <bool kTopByte, bool kOneChannel>
KW_GAUSS3_AVX2 inline void block32Avx2(const Weights& w, const Lanes8& l, const uint8_t* up, const uint8_t* mid,
                                       const uint8_t* down, uint8_t* out, std::size_t c, std::size_t j) {
  __m256i cornerEven, cornerOdd, edgeEven, edgeOdd, centreEven, centreOdd;
  if (kOneChannel) {
    const Row3 u = row3(l, up + j), m = row3(l, mid + j), d = row3(l, down + j);
    cornerEven = _mm256_add_epi16(_mm256_add_epi16(u.leftEven, u.centreOdd), _mm256_add_epi16(d.leftEven, d.centreOdd));
    cornerOdd = _mm256_add_epi16(_mm256_add_epi16(u.centreEven, u.rightOdd), _mm256_add_epi16(d.centreEven, d.rightOdd));
    edgeEven = _mm256_add_epi16(_mm256_add_epi16(u.centreEven, d.centreEven), _mm256_add_epi16(m.leftEven, m.centreOdd));
    edgeOdd = _mm256_add_epi16(_mm256_add_epi16(u.centreOdd, d.centreOdd), _mm256_add_epi16(m.centreEven, m.rightOdd));
    centreEven = m.centreEven;
    centreOdd = m.centreOdd;
  } else {
    sum4(l, up + j - c, up + j + c, down + j - c, down + j + c, cornerEven, cornerOdd);
    sum4(l, up + j, down + j, mid + j - c, mid + j + c, edgeEven, edgeOdd);
    evenOdd(l, mid + j, centreEven, centreOdd);
  }
  // Position m of every group of four: the even sums' low halves for m = 0,
  // their high halves for m = 2, the odd sums' for m = 1 and 3.
  const __m256i t[4] = {sums8(l, low16(l, cornerEven), low16(l, edgeEven), low16(l, centreEven)),
                        sums8(l, low16(l, cornerOdd), low16(l, edgeOdd), low16(l, centreOdd)),
                        sums8(l, high16(cornerEven), high16(edgeEven), high16(centreEven)),
                        sums8(l, high16(cornerOdd), high16(edgeOdd), high16(centreOdd))};
  __m256i distance[4], bytes = _mm256_setzero_si256();
  for (int m = 0; m < 4; ++m) distance[m] = _mm256_and_si256(_mm256_sub_epi32(t[m], l.guard), l.mask);
  if (kTopByte) {
    // The byte of each value is the top byte of its T (which stays below 2^32).
    bytes = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi32(t[0], 24), _mm256_and_si256(_mm256_srli_epi32(t[1], 16), l.byte1)),
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(t[2], 8), l.byte2), _mm256_and_si256(t[3], l.byte3)));
  } else {
    for (int m = 0; m < 4; ++m) {
      const __m256i q = _mm256_min_epu32(_mm256_srl_epi32(t[m], l.shift), _mm256_set1_epi32(255));
      bytes = _mm256_or_si256(bytes, _mm256_slli_epi32(q, 8 * m));
    }
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), bytes);
  // One test for all four; the lanes are only told apart when one is unsafe.
  const __m256i largest =
      _mm256_max_epi32(_mm256_max_epi32(distance[0], distance[1]), _mm256_max_epi32(distance[2], distance[3]));
  if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(largest, l.limit)) == 0) return;
  uint32_t bad = 0;
  for (int m = 0; m < 4; ++m) {
    auto lanes = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(distance[m], l.limit))));
    for (; lanes != 0; lanes &= lanes - 1) bad |= uint32_t{1} << (4 * __builtin_ctz(lanes) + m);
  }
  fixLanes(w, up, mid, down, out, c, j, bad);
}

// The same for thirty-two bytes.
KW_GAUSS3_AVX512 inline __m512i widen32(const uint8_t* p) {
  return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
}
KW_GAUSS3_AVX512 inline __m512i half32(__m512i v, int h) {
  return _mm512_cvtepu16_epi32(h == 0 ? _mm512_castsi512_si256(v) : _mm512_extracti64x4_epi64(v, 1));
}

// The weights and bounds in every lane, made once per row.
struct Lanes32 {
  __m512i corner, edge, centre, half, mask, guard, limit, topBytes;
  __m128i shift;
};

KW_GAUSS3_AVX512 inline Lanes32 lanes32(const Weights& w) {
  Lanes32 l;
  l.corner = _mm512_set1_epi32(static_cast<int>(w.corner));
  l.edge = _mm512_set1_epi32(static_cast<int>(w.edge));
  l.centre = _mm512_set1_epi32(static_cast<int>(w.centre));
  l.half = _mm512_set1_epi32(static_cast<int>(w.half));
  l.mask = _mm512_set1_epi32(static_cast<int>(w.mask));
  l.guard = _mm512_set1_epi32(static_cast<int>(w.guard));
  l.limit = _mm512_set1_epi32(static_cast<int>(w.limit));
  // Byte 3 of every 32-bit lane of two vectors: the bytes of T >> 24.
  alignas(64) uint8_t index[64] = {};
  for (int i = 0; i < 32; ++i) index[i] = static_cast<uint8_t>((i < 16 ? 0 : 64) + 4 * (i % 16) + 3);
  l.topBytes = _mm512_load_si512(index);
  l.shift = _mm_cvtsi32_si128(static_cast<int>(w.bits));
  return l;
}

// T of half h of the thirty-two values, and the distance of its fraction
// from the guard band's start (a lane is unsafe where it exceeds the limit).
KW_GAUSS3_AVX512 inline __m512i sums32(const Lanes32& l, __m512i corner, __m512i edge, __m512i centre, int h,
                                       __m512i& distance) {
  __m512i t = _mm512_add_epi32(_mm512_mullo_epi32(half32(corner, h), l.corner),
                               _mm512_mullo_epi32(half32(edge, h), l.edge));
  t = _mm512_add_epi32(t, _mm512_add_epi32(_mm512_mullo_epi32(half32(centre, h), l.centre), l.half));
  distance = _mm512_and_si512(_mm512_sub_epi32(t, l.guard), l.mask);
  return t;
}

// Thirty-two values j … j + 31, all with both neighbours inside the row;
// STORE(low, high) writes the bytes of the two halves' sums.
#define KW_GAUSS3_BLOCK32(STORE)                                                                                \
  const __m512i corner = _mm512_add_epi16(_mm512_add_epi16(widen32(up + j - c), widen32(up + j + c)),           \
                                          _mm512_add_epi16(widen32(down + j - c), widen32(down + j + c)));      \
  const __m512i edge = _mm512_add_epi16(_mm512_add_epi16(widen32(up + j), widen32(down + j)),                   \
                                        _mm512_add_epi16(widen32(mid + j - c), widen32(mid + j + c)));          \
  const __m512i centre = widen32(mid + j);                                                                      \
  __m512i distanceLow, distanceHigh;                                                                            \
  const __m512i low = sums32(l, corner, edge, centre, 0, distanceLow);                                          \
  const __m512i high = sums32(l, corner, edge, centre, 1, distanceHigh);                                        \
  STORE(low, high);                                                                                             \
  /* One test for both halves; the lanes are only told apart when one is unsafe. */                            \
  if (_mm512_cmpgt_epu32_mask(_mm512_max_epu32(distanceLow, distanceHigh), l.limit))                           \
    fixLanes(w, up, mid, down, out, c, j,                                                                       \
             uint32_t{_mm512_cmpgt_epu32_mask(distanceLow, l.limit)} |                                          \
                 uint32_t{_mm512_cmpgt_epu32_mask(distanceHigh, l.limit)} << 16);

KW_GAUSS3_AVX512 inline void block32(const Weights& w, const Lanes32& l, const uint8_t* up, const uint8_t* mid,
                                     const uint8_t* down, uint8_t* out, std::size_t c, std::size_t j) {
#define KW_GAUSS3_STORE_SHIFTED(low, high)                                                                   \
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm512_cvtusepi32_epi8(_mm512_srl_epi32(low, l.shift))); \
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 16), _mm512_cvtusepi32_epi8(_mm512_srl_epi32(high, l.shift)))
  KW_GAUSS3_BLOCK32(KW_GAUSS3_STORE_SHIFTED)
}

// With 24 fraction bits the bytes are byte 3 of the sums, which one VBMI
// permutation gathers.
#define KW_GAUSS3_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi,avx2,fma")))

KW_GAUSS3_AVX512_VBMI inline void block32Vbmi(const Weights& w, const Lanes32& l, const uint8_t* up,
                                              const uint8_t* mid, const uint8_t* down, uint8_t* out, std::size_t c,
                                              std::size_t j) {
#define KW_GAUSS3_STORE_GATHERED(low, high) \
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j),   \
                      _mm512_castsi512_si256(_mm512_permutex2var_epi8(low, l.topBytes, high)))
  KW_GAUSS3_BLOCK32(KW_GAUSS3_STORE_GATHERED)
}

// Values [begin, end) of one row, all with both neighbours inside it, in
// blocks; a last partial block is taken as the block that ends at `end`
// (its overlap is written twice with the same bytes). Returns where it
// stopped: `end`, or `begin` when the span is shorter than a block.
#define KW_GAUSS3_BLOCKS(B, block, ...)                                \
  if (end - begin < B) return begin;                                   \
  std::size_t j = begin;                                               \
  for (; j + B <= end; j += B) block(__VA_ARGS__, up, mid, down, out, c, j); \
  if (j < end) block(__VA_ARGS__, up, mid, down, out, c, end - B);     \
  return end;

KW_GAUSS3_AVX2 std::size_t blocks16(const Weights& w, const uint8_t* up, const uint8_t* mid, const uint8_t* down,
                                    uint8_t* out, std::size_t c, std::size_t begin, std::size_t end) {
  KW_GAUSS3_BLOCKS(16, block16, w)
}

KW_GAUSS3_AVX2 std::size_t blocks32Avx2(const Weights& w, const uint8_t* up, const uint8_t* mid,
                                        const uint8_t* down, uint8_t* out, std::size_t c, std::size_t begin,
                                        std::size_t end) {
  const Lanes8 l = lanes8(w);
  if (w.bits == 24) {
    if (c == 1) {
      KW_GAUSS3_BLOCKS(32, (block32Avx2<true, true>), w, l)
    }
    KW_GAUSS3_BLOCKS(32, (block32Avx2<true, false>), w, l)
  }
  if (c == 1) {
    KW_GAUSS3_BLOCKS(32, (block32Avx2<false, true>), w, l)
  }
  KW_GAUSS3_BLOCKS(32, (block32Avx2<false, false>), w, l)
}

KW_GAUSS3_AVX512 std::size_t blocks32(const Weights& w, const uint8_t* up, const uint8_t* mid, const uint8_t* down,
                                      uint8_t* out, std::size_t c, std::size_t begin, std::size_t end) {
  const Lanes32 l = lanes32(w);
  KW_GAUSS3_BLOCKS(32, block32, w, l)
}

KW_GAUSS3_AVX512_VBMI std::size_t blocks32Vbmi(const Weights& w, const uint8_t* up, const uint8_t* mid,
                                               const uint8_t* down, uint8_t* out, std::size_t c, std::size_t begin,
                                               std::size_t end) {
  const Lanes32 l = lanes32(w);
  KW_GAUSS3_BLOCKS(32, block32Vbmi, w, l)
}

// Only reached on processors with AVX2 (and AVX-512BW for 32-value blocks,
// VBMI for the gathered bytes).
std::size_t vectorSpan(const Weights& w, const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out,
                       std::size_t c, std::size_t begin, std::size_t end) {
  if (w.lanes >= 16 && w.vbmi) return blocks32Vbmi(w, up, mid, down, out, c, begin, end);
  if (w.lanes >= 16) return blocks32(w, up, mid, down, out, c, begin, end);
  // Spans too short for 32 values take one block of 16.
  const std::size_t done = blocks32Avx2(w, up, mid, down, out, c, begin, end);
  return done == end ? end : blocks16(w, up, mid, down, out, c, begin, end);
}

#endif

}  // namespace

bool prepare(const double* kernel, std::size_t count, Weights& w) {
#if defined(KW_GAUSS3_X86)
  const unsigned lanes = widestLanes.load(std::memory_order_relaxed);
  if (count != 3 || lanes < 8 || !haveAvx2() || !GaussRows::isMirrored(kernel, count)) return false;
  const double k0 = kernel[0], k1 = kernel[1];
  if (!(k0 >= 0.0 && k1 >= 0.0 && std::isfinite(k0) && std::isfinite(k1))) return false;
  const unsigned bits = std::min(fractionBits.load(std::memory_order_relaxed), 24u);
  const double scale = std::ldexp(1.0, static_cast<int>(bits));
  // The double products are within 2^-53 of the exact ones (relative); the
  // bound below allows for that and more.
  const double exact[3] = {k0 * k0 * scale, k0 * k1 * scale, k1 * k1 * scale};
  const double largest[3] = {kMaxCorner, kMaxEdge, kMaxCentre};
  double rounded[3], bound = 0.0, top = std::ldexp(1.0, static_cast<int>(bits - 1));
  for (int i = 0; i < 3; ++i) {
    rounded[i] = std::nearbyint(exact[i]);
    bound += (std::fabs(exact[i] - rounded[i]) + exact[i] * 0x1p-50 + 0x1p-30) * largest[i];
    top += rounded[i] * largest[i];
  }
  const double guard = std::floor(bound) + 2.0;
  // The sums must fit 32 bits, and safe fractions must be left between the
  // guard bands.
  if (!(top < 0x1p32) || !(2.0 * guard < scale)) return false;
  w.k0 = k0;
  w.k1 = k1;
  w.corner = static_cast<uint32_t>(rounded[0]);
  w.edge = static_cast<uint32_t>(rounded[1]);
  w.centre = static_cast<uint32_t>(rounded[2]);
  w.bits = bits;
  w.half = uint32_t{1} << (bits - 1);
  w.mask = (uint32_t{1} << bits) - 1;
  w.guard = static_cast<uint32_t>(guard);
  w.limit = (uint32_t{1} << bits) - 2 * w.guard;
  w.lanes = lanes >= 16 && haveAvx512() ? 16 : 8;
  w.vbmi = w.lanes == 16 && bits == 24 && haveVbmi();
  return true;
#else
  (void)kernel;
  (void)count;
  (void)w;
  return false;
#endif
}

void filterRows(const Weights& w, const uint8_t* in, uint8_t* out, std::size_t width, std::size_t height,
                std::size_t channels, std::ptrdiff_t first, std::ptrdiff_t last) {
#if defined(KW_GAUSS3_X86)
  const std::size_t c = channels;
  const std::size_t rowValues = width * c;
  const auto lastRow = static_cast<std::ptrdiff_t>(height) - 1;
  for (std::ptrdiff_t y = first; y < last; ++y) {
    const uint8_t* up = in + static_cast<std::size_t>(std::max<std::ptrdiff_t>(y - 1, 0)) * rowValues;
    const uint8_t* mid = in + static_cast<std::size_t>(y) * rowValues;
    const uint8_t* down = in + static_cast<std::size_t>(std::min(y + 1, lastRow)) * rowValues;
    uint8_t* row = out + static_cast<std::size_t>(y) * rowValues;
    // The first and the last pixel take their own value for the missing
    // neighbour; the pixels between have both.
    const std::size_t begin = std::min(c, rowValues);
    const std::size_t end = std::max(rowValues - std::min(c, rowValues), begin);
    auto scalar = [&](std::size_t from, std::size_t to) {
      for (std::size_t j = from; j < to; ++j) {
        const std::size_t l = j >= c ? j - c : j;
        const std::size_t r = j + c < rowValues ? j + c : j;
        row[j] = fixedValue(w, up, mid, down, l, j, r);
      }
    };
    scalar(0, begin);
    scalar(vectorSpan(w, up, mid, down, row, c, begin, end), end);
    scalar(end, rowValues);
  }
#else
  (void)w;
  (void)in;
  (void)out;
  (void)width;
  (void)height;
  (void)channels;
  (void)first;
  (void)last;
#endif
}

void limitLanes(unsigned lanes) { widestLanes.store(lanes, std::memory_order_relaxed); }
void setFractionBits(unsigned bits) { fractionBits.store(std::clamp(bits, 1u, 24u), std::memory_order_relaxed); }
void allowVbmi(bool allowed) { vbmiAllowed.store(allowed, std::memory_order_relaxed); }

}  // namespace KRV::GaussBytes3
