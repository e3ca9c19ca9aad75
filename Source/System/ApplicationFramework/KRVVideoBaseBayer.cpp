// Bayer demosaicing kernels of VideoBase.
//
// Each kernel has a 128-bit loop over 16 columns at a time and the scalar
// loop for what is left (row ends, odd sizes, processors without SSSE3);
// nearest neighbour and the edge-sense interior also have a 256-bit loop over
// 32 columns for processors with AVX2. All produce the same bytes. Large
// images are converted in row bands side by side (KRVVideoBaseBands.h).

#include <cstdio>
#include <cstdlib>

#include "ApplicationFramework/KRVVideoBase.h"
#include "ApplicationFramework/KRVVideoBaseBands.h"
#include "ApplicationFramework/KRVVideoBaseSimd.h"

namespace KRV {

namespace {

inline uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Destination of the Bayer kernels: `width` pixels a row, channel offsets
// inside a pixel of `step` bytes.
struct Out {
  uint8_t* dst;
  int width;
  int step;
};

bool validPattern(BayerPattern pattern) {
  int id = static_cast<int>(pattern);
  return id >= 0 && id <= 3;
}

bool greenFirst(int id) { return id == 1 || id == 3; }

// Whether the colour sampled in the rows of parity `oddRow` is red.
bool rowColourIsRed(int id, bool oddRow) { return oddRow ? (id == 0 || id == 3) : (id == 1 || id == 2); }

// The part of the image a call of the scalar passes covers: rows
// [bandBegin, bandEnd), without the rectangle of pixels the vector loops
// finished. The rectangle's bounds are even, so 2x2 blocks and 2-steps stay
// aligned with it.
struct Skip {
  int rowBegin = 0, rowEnd = 0, colBegin = 0, colEnd = 0;
  int bandBegin = 0, bandEnd = 1 << 30;
  bool row(int i) const { return i >= rowBegin && i < rowEnd; }
  // The next column of j's parity at or after j that lies outside the rectangle in a skipped row.
  int next(int j) const { return j >= colBegin && j < colEnd ? j + ((colEnd - j + 1) / 2) * 2 : j; }
  // The first row of iBegin's parity inside the band, and the end of a pass's rows inside it.
  int first(int iBegin) const { return iBegin >= bandBegin ? iBegin : iBegin + ((bandBegin - iBegin + 1) / 2) * 2; }
  int last(int iEnd) const { return iEnd < bandEnd ? iEnd : bandEnd; }
};

// ---- Nearest neighbour -----------------------------------------------------

// Every pixel of a 2x2 block takes the block's red and blue samples; green is
// the block's own green sample of the same row, except that the row below a
// colour-at-origin tile (or the left column of a green-at-origin tile) borrows
// the green of the next block row, and the last row repeats the row above.
// Blocks of columns [jBegin, w).
void nearestNeighbourRow(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, bool lastRow, uint8_t* d0,
                         uint8_t* d1, int jBegin, int w, int id, size_t step, int rCh, int gCh, int bCh) {
  const bool gf = greenFirst(id);
  // Colour of the even rows / odd rows (green-first) or of (0,0) / (1,1).
  const int cA = gf ? (id == 1 ? rCh : bCh) : (id == 0 ? bCh : rCh);
  const int cB = cA == rCh ? bCh : rCh;
  for (int j = jBegin; j + 1 < w; j += 2) {
    uint8_t a, b, g00, g01, g10, g11;
    if (gf) {
      a = s0[j + 1];
      b = s1[j];
      g00 = s0[j];
      g01 = s1[j + 1];
      g10 = lastRow ? s0[j] : s2[j];
      g11 = s1[j + 1];
    } else {
      a = s0[j];
      b = s1[j + 1];
      g00 = s1[j];
      g01 = s0[j + 1];
      g10 = s1[j];
      g11 = lastRow ? s0[j + 1] : s2[j + 1];
    }
    uint8_t* p00 = d0 + static_cast<size_t>(j) * step;
    uint8_t* p01 = p00 + step;
    uint8_t* p10 = d1 + static_cast<size_t>(j) * step;
    uint8_t* p11 = p10 + step;
    p00[cA] = p01[cA] = p10[cA] = p11[cA] = a;
    p00[cB] = p01[cB] = p10[cB] = p11[cB] = b;
    p00[gCh] = g00;
    p01[gCh] = g01;
    p10[gCh] = g10;
    p11[gCh] = g11;
  }
}

#ifdef KW_COLOUR_SIMD
using namespace ColourSimd;

KW_SIMD_INLINE __m128i duplicateEven(__m128i v) {
  const __m128i e = evenBytes(v);
  return _mm_or_si128(e, _mm_slli_epi16(e, 8));
}
KW_SIMD_INLINE __m128i duplicateOdd(__m128i v) {
  const __m128i o = oddBytes(v);
  return _mm_or_si128(o, _mm_slli_epi16(o, 8));
}

const int kRgb[3] = {0, 1, 2};
const int kXrgbOffsets[4] = {1, 2, 3, 0};  // R, G, B, zero

// One block row from column j on, 16 columns per step; returns the first
// column left to the scalar loop.
template <bool kXrgb>
KW_SIMD_TARGET int nearestNeighbourRowSimd(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, uint8_t* d0,
                                           uint8_t* d1, int j, int w, int id) {
  static const Interleave3 three(kRgb);
  static const Interleave4 four(kXrgbOffsets);
  const bool gf = greenFirst(id);
  const bool aIsRed = id == 1 || id == 2;
  const __m128i zero = _mm_setzero_si128();
  for (; j + 16 <= w; j += 16) {
    const __m128i r0 = load(s0 + j), r1 = load(s1 + j), r2 = load(s2 + j);
    const __m128i a = gf ? duplicateOdd(r0) : duplicateEven(r0);
    const __m128i b = gf ? duplicateEven(r1) : duplicateOdd(r1);
    const __m128i g0 = gf ? mergeEvenOdd(r0, r1) : mergeEvenOdd(r1, r0);
    const __m128i g1 = gf ? mergeEvenOdd(r2, r1) : mergeEvenOdd(r1, r2);
    const __m128i red = aIsRed ? a : b, blue = aIsRed ? b : a;
    if (kXrgb) {
      four.store(d0 + 4 * static_cast<size_t>(j), red, g0, blue, zero);
      four.store(d1 + 4 * static_cast<size_t>(j), red, g1, blue, zero);
    } else {
      three.store(d0 + 3 * static_cast<size_t>(j), red, g0, blue);
      three.store(d1 + 3 * static_cast<size_t>(j), red, g1, blue);
    }
  }
  return j;
}

KW_AVX2_INLINE __m256i duplicateEven256(__m256i v) {
  const __m256i e = evenBytes256(v);
  return _mm256_or_si256(e, _mm256_slli_epi16(e, 8));
}
KW_AVX2_INLINE __m256i duplicateOdd256(__m256i v) {
  const __m256i o = oddBytes256(v);
  return _mm256_or_si256(o, _mm256_slli_epi16(o, 8));
}

// The same 32 columns per step; returns the first column left to the 128-bit loop.
template <bool kXrgb>
KW_AVX2_TARGET int nearestNeighbourRowAvx2(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, uint8_t* d0,
                                           uint8_t* d1, int w, int id) {
  static const Interleave3 three(kRgb);
  static const Interleave4 four(kXrgbOffsets);
  const bool gf = greenFirst(id);
  const bool aIsRed = id == 1 || id == 2;
  const __m256i zero = _mm256_setzero_si256();
  int j = 0;
  for (; j + 32 <= w; j += 32) {
    const __m256i r0 = load256(s0 + j), r1 = load256(s1 + j), r2 = load256(s2 + j);
    const __m256i a = gf ? duplicateOdd256(r0) : duplicateEven256(r0);
    const __m256i b = gf ? duplicateEven256(r1) : duplicateOdd256(r1);
    const __m256i g0 = gf ? mergeEvenOdd256(r0, r1) : mergeEvenOdd256(r1, r0);
    const __m256i g1 = gf ? mergeEvenOdd256(r2, r1) : mergeEvenOdd256(r1, r2);
    const __m256i red = aIsRed ? a : b, blue = aIsRed ? b : a;
    if (kXrgb) {
      four.store(d0 + 4 * static_cast<size_t>(j), red, g0, blue, zero);
      four.store(d1 + 4 * static_cast<size_t>(j), red, g1, blue, zero);
    } else {
      three.store(d0 + 3 * static_cast<size_t>(j), red, g0, blue);
      three.store(d1 + 3 * static_cast<size_t>(j), red, g1, blue);
    }
  }
  return j;
}
#endif

template <bool kXrgb>
void nearestNeighbour(const uint8_t* src, uint8_t* dst, int w, int h, int id) {
  const size_t step = kXrgb ? 4 : 3;
  const int rCh = kXrgb ? 1 : 0, gCh = rCh + 1, bCh = rCh + 2;
#ifdef KW_COLOUR_SIMD
  const bool vector = available();
  const bool wide = vector && avx2Available();
#endif
  ColourBands::run(h / 2, 2 * static_cast<size_t>(w), [&](int firstBlockRow, int lastBlockRow) {
    for (int i = 2 * firstBlockRow; i < 2 * lastBlockRow; i += 2) {
      const uint8_t* s0 = src + static_cast<size_t>(i) * w;
      const uint8_t* s1 = s0 + w;
      const bool lastRow = i + 1 >= h - 2;
      const uint8_t* s2 = lastRow ? s0 : s1 + w;  // the row that lends green to row i+1
      uint8_t* d0 = dst + static_cast<size_t>(i) * w * step;
      uint8_t* d1 = d0 + static_cast<size_t>(w) * step;
      int j = 0;
#ifdef KW_COLOUR_SIMD
      if (wide) j = nearestNeighbourRowAvx2<kXrgb>(s0, s1, s2, d0, d1, w, id);
      if (vector) j = nearestNeighbourRowSimd<kXrgb>(s0, s1, s2, d0, d1, j, w, id);
#endif
      nearestNeighbourRow(s0, s1, s2, lastRow, d0, d1, j, w, id, step, rCh, gCh, bCh);
      if (kXrgb)
        for (int k = j; k < w; ++k) d0[step * k] = d1[step * k] = 0;
    }
  });
  if (kXrgb && h % 2 == 1)
    for (int k = 0; k < w; ++k) dst[(static_cast<size_t>(h - 1) * w + k) * step] = 0;
}

// ---- Edge sense ------------------------------------------------------------

// Work of an edge-sense pixel in pixels of the other kernels, for the band split.
constexpr size_t kEdgeSenseCost = 2;
// Rows of a band the vector path converts at a time (even): their output,
// about 180 KB at 1920 columns, stays in a core's cache for the border passes.
constexpr int kEdgeSenseChunkRows = 32;

// Step 1 of nearest neighbour and edge sense: copy every sample into its own channel.
void copySamples(const uint8_t* src, const Out& out, int w, int h, int id, int rCh, int gCh, int bCh,
                 const Skip& skipIn) {
  // Local copies: the byte stores below could otherwise alias them and force a reload after each store.
  const Skip skip = skipIn;
  uint8_t* const dst = out.dst;
  const size_t step = static_cast<size_t>(out.step);
  const bool gf = greenFirst(id);
  // Channels at (even, even), (even, odd), (odd, even), (odd, odd).
  const int c00 = gf ? gCh : (id == 0 ? bCh : rCh);
  const int c11 = gf ? gCh : (id == 0 ? rCh : bCh);
  const int c01 = gf ? (id == 1 ? rCh : bCh) : gCh;
  const int c10 = gf ? (id == 1 ? bCh : rCh) : gCh;
  for (int i = skip.first(0); i + 1 < h && i < skip.last(h); i += 2) {
    const bool skipRow = skip.row(i);
    const uint8_t* s0 = src + static_cast<size_t>(i) * w;
    const uint8_t* s1 = s0 + w;
    uint8_t* d0 = dst + static_cast<size_t>(i) * w * step;
    uint8_t* d1 = d0 + static_cast<size_t>(w) * step;
    for (int j = 0; j + 1 < w; j += 2) {
      if (skipRow && (j = skip.next(j)) + 1 >= w) break;
      uint8_t* p0 = d0 + static_cast<size_t>(j) * step;
      uint8_t* p1 = d1 + static_cast<size_t>(j) * step;
      p0[c00] = s0[j];
      p1[step + c11] = s1[j + 1];
      p0[step + c01] = s0[j + 1];
      p1[c10] = s1[j];
    }
  }
}

// Green at column c of row r from the mosaic, as the green passes compute it
// at colour sites. The candidates are computed first and chosen by selects:
// the gradients of real images and noise alike make a branch on them
// unpredictable.
inline int greenFromMosaic(const uint8_t* src, int w, int r, int c, bool colourSite) {
  const uint8_t* p = src + static_cast<size_t>(r) * w + c;
  if (!colourSite) return p[0];
  const int x = p[0];
  const int dh = std::abs(((p[-2] + p[2]) >> 1) - x);
  const int dv = std::abs(((p[-2 * w] + p[2 * w]) >> 1) - x);
  const int sh = p[-1] + p[1], sv = p[-w] + p[w];
  const int both = (sh + sv) >> 2;
  const int one = dh < dv ? sh >> 1 : sv >> 1;
  return dh == dv ? both : one;
}

// Green at colour sites of channel X from the smaller gradient.
// Rows are addressed through pointers; `X` and `G` are channel offsets. With
// `mosaic` the samples are read from the mosaic instead of the copies in the
// destination (the same values once every site lies in a whole 2x2 block).
void greenPass(const Out& o, int iBegin, int iEnd, int jBegin, int jEnd, int X, int G, const Skip& skipIn,
               const uint8_t* mosaic) {
  const Skip skip = skipIn;  // a local copy, which the byte stores cannot alias
  const ptrdiff_t row = static_cast<ptrdiff_t>(o.width) * o.step;
  const ptrdiff_t px = o.step;
  for (int i = skip.first(iBegin); i < skip.last(iEnd); i += 2) {
    uint8_t* line = o.dst + static_cast<ptrdiff_t>(i) * row;
    const bool skipRow = skip.row(i);
    for (int j = jBegin; j < jEnd; j += 2) {
      if (skipRow && (j = skip.next(j)) >= jEnd) break;
      uint8_t* p = line + j * px;
      if (mosaic) {
        p[G] = static_cast<uint8_t>(greenFromMosaic(mosaic, o.width, i, j, true));
        continue;
      }
      const int x = p[X];
      const int dh = std::abs(((p[X - 2 * px] + p[X + 2 * px]) >> 1) - x);
      const int dv = std::abs(((p[X - 2 * row] + p[X + 2 * row]) >> 1) - x);
      const int sh = p[G - px] + p[G + px], sv = p[G - row] + p[G + row];
      const int both = (sh + sv) >> 2;
      const int one = dh < dv ? sh >> 1 : sv >> 1;
      p[G] = static_cast<uint8_t>(dh == dv ? both : one);
    }
  }
}

enum class Fill { Horizontal, Vertical, Diagonal };

template <Fill kFill>
void colourPass(const Out& o, int iBegin, int iEnd, int jBegin, int jEnd, int X, int G, const Skip& skipIn) {
  const Skip skip = skipIn;  // a local copy, which the byte stores cannot alias
  const ptrdiff_t row = static_cast<ptrdiff_t>(o.width) * o.step;
  const ptrdiff_t px = o.step;
  for (int i = skip.first(iBegin); i < skip.last(iEnd); i += 2) {
    uint8_t* line = o.dst + static_cast<ptrdiff_t>(i) * row;
    const bool skipRow = skip.row(i);
    for (int j = jBegin; j < jEnd; j += 2) {
      if (skipRow && (j = skip.next(j)) >= jEnd) break;
      uint8_t* p = line + j * px;
      const int g = p[G];
      int v;
      if constexpr (kFill == Fill::Horizontal) {
        v = g + ((p[X - px] + p[X + px]) - (p[G - px] + p[G + px])) / 2;
      } else if constexpr (kFill == Fill::Vertical) {
        v = g + ((p[X - row] + p[X + row]) - (p[G - row] + p[G + row])) / 2;
      } else {
        const ptrdiff_t a = -row - px, b = -row + px, c = row - px, d = row + px;
        v = g + ((p[X + a] + p[X + b] + p[X + c] + p[X + d]) - (p[G + a] + p[G + b] + p[G + c] + p[G + d])) / 4;
      }
      p[X] = clamp255(v);
    }
  }
}

// The passes of the edge-sense kernel, outside `skip`, in three phases: the
// sample copy, the green passes (which read only samples) and the colour
// passes (which read samples and greens, and write colours no colour pass
// reads). Within a phase the rows can be done in any order.
void edgeSenseCopy(const uint8_t* src, uint8_t* dst, int w, int h, int id, const Skip& skip) {
  copySamples(src, Out{dst, w, 3}, w, h, id, 0, 1, 2, skip);
}

// Whether the green passes of edgeSenseGreen compute the greens of row r
// (of even sizes): rows from 2 (even) and 3 (odd) up to an end each pass has.
bool greenPassRow(int id, int h, int r) {
  const bool odd = (r & 1) == 1;
  const int end = greenFirst(id) == odd ? h - 2 : h - 3;
  return r >= 2 && r < end;
}

void edgeSenseGreen(uint8_t* dst, int w, int h, int id, const Skip& skip, const uint8_t* mosaic) {
  const int R = 0, G = 1, B = 2;
  const Out o{dst, w, 3};
  if (greenFirst(id)) {
    greenPass(o, 3, h - 2, 2, w - 3, id == 1 ? B : R, G, skip, mosaic);
    greenPass(o, 2, h - 3, 3, w - 2, id == 1 ? R : B, G, skip, mosaic);
  } else {
    greenPass(o, 2, h - 2, 2, w - 3, id == 0 ? B : R, G, skip, mosaic);
    greenPass(o, 3, h - 3, 3, w - 2, id == 0 ? R : B, G, skip, mosaic);
  }
}

void edgeSenseColours(uint8_t* dst, int w, int h, int id, const Skip& skip) {
  const int R = 0, G = 1, B = 2;
  const Out o{dst, w, 3};
  if (greenFirst(id)) {
    const int c1 = id == 1 ? R : B;
    const int c2 = id == 1 ? B : R;
    colourPass<Fill::Horizontal>(o, 0, h - 1, 2, w - 1, c1, G, skip);
    colourPass<Fill::Vertical>(o, 1, h - 2, 1, w, c1, G, skip);
    colourPass<Fill::Diagonal>(o, 1, h - 2, 2, w - 1, c1, G, skip);
    colourPass<Fill::Horizontal>(o, 1, h, 1, w - 2, c2, G, skip);
    colourPass<Fill::Vertical>(o, 2, h - 1, 0, w - 1, c2, G, skip);
    colourPass<Fill::Diagonal>(o, 2, h - 1, 1, w - 2, c2, G, skip);
  } else {
    const int c0 = id == 0 ? B : R;
    const int c3 = id == 0 ? R : B;
    colourPass<Fill::Horizontal>(o, 1, h - 1, 2, w - 1, c3, G, skip);
    colourPass<Fill::Vertical>(o, 2, h - 2, 1, w, c3, G, skip);
    colourPass<Fill::Diagonal>(o, 2, h - 2, 2, w - 1, c3, G, skip);
    colourPass<Fill::Horizontal>(o, 0, h, 1, w - 2, c0, G, skip);
    colourPass<Fill::Vertical>(o, 1, h - 1, 0, w - 1, c0, G, skip);
    colourPass<Fill::Diagonal>(o, 1, h - 1, 1, w - 2, c0, G, skip);
  }
}

#ifdef KW_COLOUR_SIMD
// Interior of the edge-sense kernel, computed from the mosaic. In the rows
// [2, h - 2) and the columns [2, w - 2) every colour site's green and every
// missing colour is written by the passes, and all values they read there
// are samples, greens the green passes derive from samples, or the greens of
// colour sites that no pass writes (in the two outer columns on each side,
// and in the rows the green passes leave out), which keep the destination's
// bytes; so these pixels can be computed whole and in any order.
//
// For each mosaic row the kernel computes once, into row buffers, its green
// (the sample at green sites, the gradient-directed value at colour sites)
// and the colour difference X - G at its colour sites. The fills are then
// sums of differences: horizontal X = G + (D(c-1) + D(c+1)) / 2, vertical the
// same with the rows above and below, diagonal G + (sum of the four diagonal
// D) / 4, which is the passes' arithmetic regrouped.

template <int kOdd>
KW_SIMD_INLINE __m128i sites(__m128i v) {
  return kOdd ? oddBytes(v) : evenBytes(v);
}
template <int kOdd>
KW_SIMD_INLINE __m128i join(__m128i atParity, __m128i atOther) {
  return kOdd ? joinEvenOdd(atOther, atParity) : joinEvenOdd(atParity, atOther);
}
KW_SIMD_INLINE __m128i load16(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// 16 greens of the mosaic row at `p` (column j) whose colour sites are at
// columns of parity kColourOdd, and the 8 differences X - G at those sites.
template <int kColourOdd>
KW_SIMD_INLINE void greenChunk(const uint8_t* p, ptrdiff_t w, __m128i& greens, __m128i& differences) {
  constexpr int kGreenOdd = 1 - kColourOdd;
  const __m128i mid = load(p), left = load(p - 2), right = load(p + 2);
  const __m128i x = sites<kColourOdd>(mid);
  const __m128i xl = sites<kColourOdd>(left), xr = sites<kColourOdd>(right);
  const __m128i xu = sites<kColourOdd>(load(p - 2 * w)), xd = sites<kColourOdd>(load(p + 2 * w));
  const __m128i gl = sites<kGreenOdd>(kColourOdd ? mid : left);
  const __m128i gr = sites<kGreenOdd>(kColourOdd ? right : mid);
  const __m128i gu = sites<kColourOdd>(load(p - w)), gd = sites<kColourOdd>(load(p + w));
  const __m128i dh = _mm_abs_epi16(_mm_sub_epi16(_mm_srli_epi16(_mm_add_epi16(xl, xr), 1), x));
  const __m128i dv = _mm_abs_epi16(_mm_sub_epi16(_mm_srli_epi16(_mm_add_epi16(xu, xd), 1), x));
  const __m128i sh = _mm_add_epi16(gl, gr), sv = _mm_add_epi16(gu, gd);
  const __m128i lt = _mm_cmplt_epi16(dh, dv), gt = _mm_cmpgt_epi16(dh, dv);
  const __m128i eq = _mm_andnot_si128(_mm_or_si128(lt, gt), _mm_set1_epi16(-1));
  const __m128i g =
      _mm_or_si128(_mm_or_si128(_mm_and_si128(lt, _mm_srli_epi16(sh, 1)), _mm_and_si128(gt, _mm_srli_epi16(sv, 1))),
                   _mm_and_si128(eq, _mm_srli_epi16(_mm_add_epi16(sh, sv), 2)));
  greens = join<kColourOdd>(g, sites<kGreenOdd>(mid));
  differences = _mm_sub_epi16(x, g);
}

// Signed 16-bit division by 2 or 4 that truncates toward zero.
KW_SIMD_INLINE __m128i half(__m128i d) { return _mm_srai_epi16(_mm_add_epi16(d, _mm_srli_epi16(d, 15)), 1); }
KW_SIMD_INLINE __m128i quarter(__m128i d) {
  return _mm_srai_epi16(_mm_add_epi16(d, _mm_and_si128(_mm_srai_epi16(d, 15), _mm_set1_epi16(3))), 2);
}

// The rows the output of one mosaic row needs: greens of the row itself and
// differences of the row and the rows above and below. Index 0 of a green row
// is column c0 - 2; index n of a difference row is the colour site in columns
// c0 - 2 + 2n and c0 - 1 + 2n.
struct EdgeRows {
  const uint8_t* green;
  const int16_t* above;
  const int16_t* here;
  const int16_t* below;
};

// One output chunk of 16 pixels at column j (chunk index q = (j - c0) / 2).
// Green sites of the row at columns of parity kGreenOdd; the row's own colour
// (a) sits at the other columns, the other colour (b) in the rows above and
// below, at the green-site columns.
template <int kGreenOdd>
KW_SIMD_INLINE void edgeChunk(const uint8_t* s, const EdgeRows& rows, int q, __m128i& a, __m128i& green, __m128i& b) {
  constexpr int kA = 1 - kGreenOdd;
  const __m128i sm = load(s);
  const __m128i gm = load(rows.green + 2 * q + 2);
  const __m128i gSite = sites<kGreenOdd>(sm);
  // Own-colour differences left and right of each green site.
  const int16_t* d = rows.here + q + 1;
  const __m128i dl = load16(kGreenOdd ? d : d - 1), dr = load16(kGreenOdd ? d + 1 : d);
  const __m128i aAtGreen = clampByte16(_mm_add_epi16(gSite, half(_mm_add_epi16(dl, dr))));
  // Vertical sums of the other colour's differences, at each green-site column and its neighbours.
  const int16_t* u = rows.above + q + 1;
  const int16_t* w = rows.below + q + 1;
  const __m128i v0 = _mm_add_epi16(load16(u), load16(w));
  const __m128i vn =
      kGreenOdd ? _mm_add_epi16(load16(u - 1), load16(w - 1)) : _mm_add_epi16(load16(u + 1), load16(w + 1));
  const __m128i bAtGreen = clampByte16(_mm_add_epi16(gSite, half(v0)));
  const __m128i bAtOwn = clampByte16(_mm_add_epi16(sites<kA>(gm), quarter(_mm_add_epi16(v0, vn))));
  a = join<kGreenOdd>(aAtGreen, sites<kA>(sm));
  b = join<kGreenOdd>(bAtGreen, bAtOwn);
  green = gm;
}

// ---- The same on 256-bit registers, 32 columns per step ----

template <int kOdd>
KW_AVX2_INLINE __m256i sites256(__m256i v) {
  return kOdd ? oddBytes256(v) : evenBytes256(v);
}
template <int kOdd>
KW_AVX2_INLINE __m256i join256(__m256i atParity, __m256i atOther) {
  return kOdd ? joinEvenOdd256(atOther, atParity) : joinEvenOdd256(atParity, atOther);
}
KW_AVX2_INLINE __m256i load16x2(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

template <int kColourOdd>
KW_AVX2_INLINE void greenChunk256(const uint8_t* p, ptrdiff_t w, __m256i& greens, __m256i& differences) {
  constexpr int kGreenOdd = 1 - kColourOdd;
  const __m256i mid = load256(p), left = load256(p - 2), right = load256(p + 2);
  const __m256i x = sites256<kColourOdd>(mid);
  const __m256i xl = sites256<kColourOdd>(left), xr = sites256<kColourOdd>(right);
  const __m256i xu = sites256<kColourOdd>(load256(p - 2 * w)), xd = sites256<kColourOdd>(load256(p + 2 * w));
  const __m256i gl = sites256<kGreenOdd>(kColourOdd ? mid : left);
  const __m256i gr = sites256<kGreenOdd>(kColourOdd ? right : mid);
  const __m256i gu = sites256<kColourOdd>(load256(p - w)), gd = sites256<kColourOdd>(load256(p + w));
  const __m256i dh = _mm256_abs_epi16(_mm256_sub_epi16(_mm256_srli_epi16(_mm256_add_epi16(xl, xr), 1), x));
  const __m256i dv = _mm256_abs_epi16(_mm256_sub_epi16(_mm256_srli_epi16(_mm256_add_epi16(xu, xd), 1), x));
  const __m256i sh = _mm256_add_epi16(gl, gr), sv = _mm256_add_epi16(gu, gd);
  // dh < dv: the horizontal mean, dh > dv: the vertical one, else the mean of all four.
  const __m256i lt = _mm256_cmpgt_epi16(dv, dh), gt = _mm256_cmpgt_epi16(dh, dv);
  const __m256i g = _mm256_blendv_epi8(
      _mm256_blendv_epi8(_mm256_srli_epi16(_mm256_add_epi16(sh, sv), 2), _mm256_srli_epi16(sv, 1), gt),
      _mm256_srli_epi16(sh, 1), lt);
  greens = join256<kColourOdd>(g, sites256<kGreenOdd>(mid));
  differences = _mm256_sub_epi16(x, g);
}

KW_AVX2_INLINE __m256i half256(__m256i d) {
  return _mm256_srai_epi16(_mm256_add_epi16(d, _mm256_srli_epi16(d, 15)), 1);
}
KW_AVX2_INLINE __m256i quarter256(__m256i d) {
  return _mm256_srai_epi16(_mm256_add_epi16(d, _mm256_and_si256(_mm256_srai_epi16(d, 15), _mm256_set1_epi16(3))), 2);
}

template <int kGreenOdd>
KW_AVX2_INLINE void edgeChunk256(const uint8_t* s, const EdgeRows& rows, int q, __m256i& a, __m256i& green,
                                 __m256i& b) {
  constexpr int kA = 1 - kGreenOdd;
  const __m256i sm = load256(s);
  const __m256i gm = load256(rows.green + 2 * q + 2);
  const __m256i gSite = sites256<kGreenOdd>(sm);
  const int16_t* d = rows.here + q + 1;
  const __m256i dl = load16x2(kGreenOdd ? d : d - 1), dr = load16x2(kGreenOdd ? d + 1 : d);
  const __m256i aAtGreen = clampByte16x2(_mm256_add_epi16(gSite, half256(_mm256_add_epi16(dl, dr))));
  const int16_t* u = rows.above + q + 1;
  const int16_t* w = rows.below + q + 1;
  const __m256i v0 = _mm256_add_epi16(load16x2(u), load16x2(w));
  const __m256i vn = kGreenOdd ? _mm256_add_epi16(load16x2(u - 1), load16x2(w - 1))
                               : _mm256_add_epi16(load16x2(u + 1), load16x2(w + 1));
  const __m256i bAtGreen = clampByte16x2(_mm256_add_epi16(gSite, half256(v0)));
  const __m256i bAtOwn = clampByte16x2(_mm256_add_epi16(sites256<kA>(gm), quarter256(_mm256_add_epi16(v0, vn))));
  a = join256<kGreenOdd>(aAtGreen, sites256<kA>(sm));
  b = join256<kGreenOdd>(bAtGreen, bAtOwn);
  green = gm;
}

constexpr int kStrip = 1024;  // columns per strip of the interior (a multiple of 32)

// Greens and differences of row r over columns [c0, c1), 32 per step; a
// rest of fewer than 32 columns takes the step that ends at c1, which
// overlaps the one before and writes the same values again. Returns c1, or
// c0 when the strip is narrower than one step.
template <int kColourOdd>
KW_AVX2_TARGET int greenRowAvx2(const uint8_t* row, int w, int c0, int c1, uint8_t* greens, int16_t* differences) {
  if (c1 - c0 < 32) return c0;
  for (int c = c0;; c += 32) {
    if (c + 32 > c1) c = c1 - 32;
    __m256i g, d;
    greenChunk256<kColourOdd>(row + c, w, g, d);
    store256(greens + (c - c0 + 2), g);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(differences + (c - c0) / 2 + 1), d);
    if (c + 32 == c1) return c1;
  }
}

// With `wide` the 256-bit loop takes strips of 32 columns or more. The green
// passes leave the colour sites of the two outer columns on each side alone,
// and those of a whole row unless `passRow`, so their greens are read from
// the destination `dst`, as the passes read them.
template <int kColourOdd>
KW_SIMD_TARGET void greenRow(const uint8_t* src, const uint8_t* dst, int w, int r, bool passRow, int c0, int c1,
                             uint8_t* greens, int16_t* differences, bool wide) {
  const uint8_t* row = src + static_cast<size_t>(r) * w;
  if (!passRow) {
    // Column pairs from the even column c0 - 2: the colour site at c + kColourOdd, the green site beside it.
    const uint8_t* dstGreens = dst + 3 * static_cast<size_t>(r) * w + 1;
    for (int c = c0 - 2; c < c1 + 2; c += 2) {
      const int x = c + kColourOdd, g = x ^ 1;
      const int green = dstGreens[3 * static_cast<size_t>(x)];
      greens[x - c0 + 2] = static_cast<uint8_t>(green);
      greens[g - c0 + 2] = row[g];
      differences[(c - c0 + 2) / 2] = static_cast<int16_t>(row[x] - green);
    }
    return;
  }
  int c = c0;
  if (wide) c = greenRowAvx2<kColourOdd>(row, w, c0, c1, greens, differences);
  // The last step ends at c1 and may overlap the one before; it writes the same values again.
  for (; c < c1; c += 16) {
    if (c + 16 > c1) c = c1 - 16;
    __m128i g, d;
    greenChunk<kColourOdd>(row + c, w, g, d);
    store(greens + (c - c0 + 2), g);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(differences + (c - c0) / 2 + 1), d);
  }
  for (int c : {c0 - 2, c0 - 1, c1, c1 + 1}) {
    const bool colourSite = (c & 1) == kColourOdd;
    const bool outer = c < 2 || c >= w - 2;
    const int g = colourSite && outer ? dst[3 * (static_cast<size_t>(r) * w + c) + 1]
                                      : greenFromMosaic(src, w, r, c, colourSite);
    greens[c - c0 + 2] = static_cast<uint8_t>(g);
    if (colourSite) differences[(c - c0 + 2) / 2] = static_cast<int16_t>(row[c] - g);
  }
}

KW_SIMD_TARGET void greenRowAny(const uint8_t* src, const uint8_t* dst, int w, int r, bool passRow, int c0, int c1,
                                bool colourOdd, uint8_t* greens, int16_t* differences, bool wide) {
  if (colourOdd)
    greenRow<1>(src, dst, w, r, passRow, c0, c1, greens, differences, wide);
  else
    greenRow<0>(src, dst, w, r, passRow, c0, c1, greens, differences, wide);
}

// Output columns [c0, c1) of one row, 32 per step, the last one ending at c1
// as in greenRowAvx2; returns c1, or c0 when the strip is narrower than one
// step and is left to the 128-bit loop.
template <int kGreenOdd>
KW_AVX2_TARGET int edgeRowAvx2(const uint8_t* srow, const EdgeRows& rows, uint8_t* drow, int c0, int c1, bool redOwn) {
  static const Interleave3 three(kRgb);
  if (c1 - c0 < 32) return c0;
  for (int j = c0;; j += 32) {
    if (j + 32 > c1) j = c1 - 32;
    __m256i a, green, b;
    edgeChunk256<kGreenOdd>(srow + j, rows, (j - c0) / 2, a, green, b);
    three.store(drow + 3 * static_cast<size_t>(j), redOwn ? a : b, green, redOwn ? b : a);
    if (j + 32 == c1) return c1;
  }
}

// Rows [rowBegin, rowEnd) within [2, h - 2), columns [2, colEnd) with
// colEnd = w - 2 even and colEnd - 2 >= 16. Every value is a function of the
// mosaic and of destination bytes no pass writes, so the last 16-column step
// of a row ends at the strip's end and may overlap the step before.
KW_SIMD_TARGET void edgeSenseInterior(const uint8_t* src, uint8_t* dst, int w, int h, int rowBegin, int rowEnd,
                                      int id, int colEnd, bool wide) {
  const bool gf = greenFirst(id);
  // Green sites of row r are at odd columns when (r odd) == gf.
  auto greenOdd = [gf](int r) { return ((r & 1) == 1) == gf; };
  static const Interleave3 three(kRgb);
  alignas(16) uint8_t greens[3][kStrip + 32];
  alignas(16) int16_t differences[3][kStrip / 2 + 32];
  for (int c0 = 2, c1; c0 < colEnd; c0 = c1) {
    // A strip of fewer than 16 columns would be left at the end: the last strip takes them.
    c1 = colEnd - (c0 + kStrip) < 16 ? colEnd : c0 + kStrip;
    int above = 0, here = 1, below = 2;  // buffer slots of rows i - 1, i, i + 1
    auto green = [&](int r, uint8_t* greens, int16_t* differences) {
      greenRowAny(src, dst, w, r, greenPassRow(id, h, r), c0, c1, !greenOdd(r), greens, differences, wide);
    };
    green(rowBegin - 1, greens[above], differences[above]);
    green(rowBegin, greens[here], differences[here]);
    for (int i = rowBegin; i < rowEnd; ++i) {
      green(i + 1, greens[below], differences[below]);
      const bool redOwn = rowColourIsRed(id, (i & 1) == 1);
      const bool odd = greenOdd(i);
      const EdgeRows rows{greens[here], differences[above], differences[here], differences[below]};
      const uint8_t* srow = src + static_cast<size_t>(i) * w;
      uint8_t* drow = dst + static_cast<size_t>(i) * w * 3;
      int j = c0;
      if (wide)
        j = odd ? edgeRowAvx2<1>(srow, rows, drow, c0, c1, redOwn) : edgeRowAvx2<0>(srow, rows, drow, c0, c1, redOwn);
      for (; j < c1; j += 16) {
        if (j + 16 > c1) j = c1 - 16;
        __m128i a, green, b;
        if (odd)
          edgeChunk<1>(srow + j, rows, (j - c0) / 2, a, green, b);
        else
          edgeChunk<0>(srow + j, rows, (j - c0) / 2, a, green, b);
        three.store(drow + 3 * static_cast<size_t>(j), redOwn ? a : b, green, redOwn ? b : a);
      }
      const int t = above;
      above = here;
      here = below;
      below = t;
    }
  }
}
#endif

// ---- Grey --------------------------------------------------------------------

#ifdef KW_COLOUR_SIMD
// One block row of 2x2 means (kMean) or grey values, 16 columns per step.
template <bool kMean>
KW_SIMD_TARGET int greyBlocksSimd(const uint8_t* p0, uint8_t* d0, int w, int redAt, int blueAt) {
  const uint8_t* p1 = p0 + w;
  uint8_t* d1 = d0 + w;
  int j = 0;
  for (; j + 16 <= w; j += 16) {
    const __m128i r0 = load(p0 + j), r1 = load(p1 + j);
    const __m128i t[4] = {evenBytes(r0), oddBytes(r0), evenBytes(r1), oddBytes(r1)};
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(t[0], t[1]), _mm_add_epi16(t[2], t[3]));
    __m128i v;
    if (kMean) {
      v = _mm_srli_epi16(sum, 2);
    } else {
      const __m128i red = t[redAt], blue = t[blueAt];
      const __m128i green = _mm_srli_epi16(_mm_sub_epi16(sum, _mm_add_epi16(red, blue)), 1);
      v = divideBy100(_mm_add_epi16(
          _mm_add_epi16(_mm_mullo_epi16(blue, _mm_set1_epi16(11)), _mm_mullo_epi16(red, _mm_set1_epi16(30))),
          _mm_mullo_epi16(green, _mm_set1_epi16(59))));
    }
    const __m128i bytes = _mm_or_si128(v, _mm_slli_epi16(v, 8));  // each block value twice
    store(d0 + j, bytes);
    store(d1 + j, bytes);
  }
  return j;
}
#endif

template <bool kMean>
void greyBlocks(const uint8_t* src, uint8_t* dst, int w, int h, int redAt, int blueAt) {
#ifdef KW_COLOUR_SIMD
  const bool vector = available();
#endif
  ColourBands::run(h / 2, 2 * static_cast<size_t>(w), [&](int firstBlockRow, int lastBlockRow) {
    for (int i = 2 * firstBlockRow; i < 2 * lastBlockRow; i += 2) {
      const uint8_t* p0 = src + static_cast<size_t>(i) * w;
      const uint8_t* p1 = p0 + w;
      uint8_t* d0 = dst + static_cast<size_t>(i) * w;
      uint8_t* d1 = d0 + w;
      int j = 0;
#ifdef KW_COLOUR_SIMD
      if (vector) j = greyBlocksSimd<kMean>(p0, d0, w, redAt, blueAt);
#endif
      for (; j + 1 < w; j += 2) {
        const int tile[4] = {p0[j], p0[j + 1], p1[j], p1[j + 1]};
        const int sum = tile[0] + tile[1] + tile[2] + tile[3];
        uint8_t v;
        if (kMean) {
          v = static_cast<uint8_t>(sum >> 2);
        } else {
          const int red = tile[redAt];
          const int blue = tile[blueAt];
          const int green = (sum - red - blue) >> 1;
          v = static_cast<uint8_t>((11 * blue + 30 * red + 59 * green) / 100);
        }
        d0[j] = d0[j + 1] = d1[j] = d1[j + 1] = v;
      }
    }
  });
}

// ---- Simple ------------------------------------------------------------------

#ifdef KW_COLOUR_SIMD
// Output row from the even mosaic row E and the odd row O; pixel j uses the
// window columns je = j rounded up to even and jo = j | 1. Stops 17 columns
// before the row end so the loads at j + 1 stay inside the row.
KW_SIMD_TARGET int simpleRowSimd(const uint8_t* even, const uint8_t* odd, uint8_t* out, int w) {
  static const int rgb[3] = {0, 1, 2};
  static const Interleave3 three(rgb);
  int j = 0;
  for (; j + 17 <= w; j += 16) {
    const __m128i ea = load(even + j), eb = load(even + j + 1);
    const __m128i oa = load(odd + j), ob = load(odd + j + 1);
    const __m128i red = mergeEvenOdd(ea, eb);        // E[je]
    const __m128i blue = mergeEvenOdd(ob, oa);       // O[jo]
    const __m128i oddAtEven = mergeEvenOdd(oa, ob);  // O[je]
    const __m128i evenAtOdd = mergeEvenOdd(eb, ea);  // E[jo]
    three.store(out + 3 * static_cast<size_t>(j), red, floorAverage(oddAtEven, evenAtOdd), blue);
  }
  return j;
}
#endif

}  // namespace

void VideoBase::bayerNearestNeighbour(const uint8_t* src, uint8_t* dst, int w, int h, BayerPattern pattern) {
  if (!validPattern(pattern)) return;
  nearestNeighbour<false>(src, dst, w, h, static_cast<int>(pattern));
}

void VideoBase::bayerNearestNeighbourXRGB(const uint8_t* src, uint8_t* dst, int w, int h, BayerPattern pattern) {
  if (!validPattern(pattern)) return;
  nearestNeighbour<true>(src, dst, w, h, static_cast<int>(pattern));
}

void VideoBase::bayerEdgeSense(const uint8_t* src, uint8_t* dst, int w, int h, BayerPattern pattern) {
  if (!validPattern(pattern)) {
    std::fputs("Bad bayer pattern ID\n", stderr);
    return;
  }
  const int id = static_cast<int>(pattern);
  Skip skip;
  bool vector = false;
#ifdef KW_COLOUR_SIMD
  vector = available() && w % 2 == 0 && h % 2 == 0 && h >= 10 && w >= 24;
  if (vector) skip = Skip{2, h - 2, 2, w - 2};
  const bool wide = vector && avx2Available();
#endif
  // Bands of row pairs; the last band also takes an odd last row.
  const auto band = [&](int first, int last) {
    Skip b = skip;
    b.bandBegin = 2 * first;
    b.bandEnd = 2 * last < h ? 2 * last : h;
    return b;
  };
  const int pairs = (h + 1) / 2;
  // The bands are sized by work, so a frame half the size of the other
  // kernels' smallest split already pays for one.
  const size_t pixelsPerPair = 2 * static_cast<size_t>(w) * kEdgeSenseCost;
  if (!vector) {
    ColourBands::run(pairs, pixelsPerPair,
                     [&](int first, int last) { edgeSenseCopy(src, dst, w, h, id, band(first, last)); });
    ColourBands::run(pairs, pixelsPerPair,
                     [&](int first, int last) { edgeSenseGreen(dst, w, h, id, band(first, last), nullptr); });
    ColourBands::run(pairs, pixelsPerPair,
                     [&](int first, int last) { edgeSenseColours(dst, w, h, id, band(first, last)); });
    return;
  }
#ifdef KW_COLOUR_SIMD
  // With even sizes the greens depend on the mosaic alone, so a band does
  // everything for its rows except the colours of its first and last row,
  // which read greens of the neighbouring bands; those follow at the end.
  // A band goes in chunks of rows: the interior, then the border passes of
  // the same rows while the lines the interior wrote are still in the cache.
  // A row's colours read the samples and greens of the rows next to it, so
  // they follow once the chunk below has its greens (the band's last row:
  // at the end).
  ColourBands::run(pairs, pixelsPerPair, [&](int first, int last) {
    const Skip b = band(first, last);
    int coloursFrom = b.bandBegin + 1;
    for (int chunkBegin = b.bandBegin, chunkEnd; chunkBegin < b.bandEnd; chunkBegin = chunkEnd) {
      chunkEnd = b.bandEnd - chunkBegin > kEdgeSenseChunkRows ? chunkBegin + kEdgeSenseChunkRows : b.bandEnd;
      Skip chunk = b;
      chunk.bandBegin = chunkBegin;
      chunk.bandEnd = chunkEnd;
      const int rowBegin = chunkBegin > 2 ? chunkBegin : 2;
      const int rowEnd = chunkEnd < h - 2 ? chunkEnd : h - 2;
      if (rowBegin < rowEnd) edgeSenseInterior(src, dst, w, h, rowBegin, rowEnd, id, skip.colEnd, wide);
      edgeSenseCopy(src, dst, w, h, id, chunk);
      edgeSenseGreen(dst, w, h, id, chunk, src);
      chunk.bandBegin = coloursFrom;
      chunk.bandEnd = chunkEnd - 1;
      if (chunk.bandBegin < chunk.bandEnd) edgeSenseColours(dst, w, h, id, chunk);
      coloursFrom = chunkEnd - 1;
    }
  });
  const size_t bands = ColourBands::bandCount(pairs, pixelsPerPair);
  for (size_t i = 0; i < bands; ++i) {
    const Skip b = band(ColourBands::bandEdge(pairs, bands, i), ColourBands::bandEdge(pairs, bands, i + 1));
    for (int row : {b.bandBegin, b.bandEnd - 1}) {
      Skip one = b;
      one.bandBegin = row;
      one.bandEnd = row + 1;
      edgeSenseColours(dst, w, h, id, one);
    }
  }
#endif
}

void VideoBase::bayerToGrey(const uint8_t* src, uint8_t* dst, int w, int h, BayerPattern pattern) {
  if (!validPattern(pattern)) {
    std::fputs("Bad bayer pattern ID\n", stderr);
    return;
  }
  // Offsets of red and blue inside the 2x2 tile (row*2 + column); green is the rest.
  static const int redAt[4] = {3, 1, 0, 2};
  static const int blueAt[4] = {0, 2, 3, 1};
  const int id = static_cast<int>(pattern);
  greyBlocks<false>(src, dst, w, h, redAt[id], blueAt[id]);
}

void VideoBase::bayerToGreyAverage(const uint8_t* src, uint8_t* dst, int w, int h) {
  if (w < 1 || h < 1) return;
  greyBlocks<true>(src, dst, w, h, 0, 0);
}

void VideoBase::bayerSimple(const uint8_t* src, uint8_t* dst, int w, int h) {
  if (w < 1 || h < 1) return;
#ifdef KW_COLOUR_SIMD
  const bool vector = available();
#endif
  ColourBands::run(h - 1, static_cast<size_t>(w), [&](int firstRow, int lastRow) {
    for (int i = firstRow; i < lastRow; ++i) {
      const uint8_t* even = src + static_cast<size_t>(i % 2 == 0 ? i : i + 1) * w;
      const uint8_t* odd = src + static_cast<size_t>(i % 2 == 0 ? i + 1 : i) * w;
      uint8_t* out = dst + static_cast<size_t>(i) * w * 3;
      int j = 0;
#ifdef KW_COLOUR_SIMD
      if (vector) j = simpleRowSimd(even, odd, out, w);
#endif
      for (; j < w - 1; ++j) {
        const int je = j % 2 == 0 ? j : j + 1;
        const int jo = j % 2 == 0 ? j + 1 : j;
        out[3 * j + 0] = even[je];
        out[3 * j + 1] = static_cast<uint8_t>((odd[je] + even[jo]) >> 1);
        out[3 * j + 2] = odd[jo];
      }
      out[3 * (w - 1) + 0] = out[3 * (w - 1) + 1] = out[3 * (w - 1) + 2] = 0;
    }
  });
  uint8_t* last = dst + static_cast<size_t>(h - 1) * w * 3;
  for (int j = 0; j < 3 * w; ++j) last[j] = 0;
}

}  // namespace KRV
