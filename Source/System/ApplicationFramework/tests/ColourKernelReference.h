/*
 * Converts packed, planar and semi-planar YUV and Bayer mosaics with plain loops that define the
 * exact expected bytes. The YUV functions share one table object, build a Chroma for each colour
 * unit and send its luma values through putRGB or greyOf. Nearest neighbour and edge sense wrap
 * the destination in Out and address it by channel offset. Edge sense works in place: samples are
 * copied first, then green is interpolated, then red and blue, and each stage reads what the one
 * before it wrote. Buffer sizes are not passed, so callers must supply memory that fits the width,
 * height and pixel step.
 */
#pragma once

// Straightforward scalar forms of the VideoBase colour and Bayer kernels:
// pass by pass and pixel by pixel, with the lookup tables. The tests compare
// the library's kernels with these byte for byte.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ApplicationFramework/KRVVideoBase.h"

namespace ColourKernelReference {

using KRV::BayerPattern;

namespace detail {

// Holds what each chroma byte adds to luma, with 128 as the neutral value. Red and blue terms are
// whole numbers because each depends on one chroma byte; the two green parts keep 16 fractional
// bits so that they can be summed before rounding.
struct YuvTables {
  int rv[256];
  int bu[256];
  int gu[256];
  int gv[256];
  // Y + term reaches [-227, 481]; the table covers [-kClampOffset, 767 - kClampOffset].
  static constexpr int kClampOffset = 256;
  // Saturation by lookup, indexed with the value plus kClampOffset. Y = 0 with U = 0 gives -227
  // for blue and reads entry 29.
  uint8_t clamp[768];

  YuvTables() {
    for (int i = 0; i < 256; ++i) {
      int c = i - 128;
      // floor and a plain cast differ for negative terms: V = 0 gives -179.456, which becomes -180
      // and not -179.
      rv[i] = static_cast<int>(std::floor(1.402 * c));
      bu[i] = static_cast<int>(std::floor(1.772 * c));
      // The green parts are computed in float and truncated toward zero. Changing the type or the
      // rounding can alter the low bits and with them a result.
      gu[i] = static_cast<int>(-0.34414f * 65536.0f * static_cast<float>(c));
      gv[i] = static_cast<int>(-0.71414f * 65536.0f * static_cast<float>(c));
    }
    for (int i = 0; i < 768; ++i) {
      int v = i - kClampOffset;
      clamp[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
};

// Built on the first call; initialisation of a local static is thread-safe, and the inline
// function gives all including sources the same object.
inline const YuvTables& tables() {
  static const YuvTables t;
  return t;
}

// One colour unit: the chroma terms shared by its luma values.
struct Chroma {
  int r, g, b;
  // The green parts are added before the shift, so their fractions count: U = V = 127 gives about
  // 0.344 + 0.714 = 1.058 and a term of 1, where shifting each alone would give 0. The shift
  // rounds down, so U = V = 129 gives -2.
  Chroma(const YuvTables& t, uint8_t u, uint8_t v) : r(t.rv[v]), g((t.gu[u] + t.gv[v]) >> 16), b(t.bu[u]) {}
};

inline void putRGB(const YuvTables& t, const Chroma& c, int y, uint8_t* r, uint8_t* g, uint8_t* b) {
  // Points at the entry for value 0, so negative sums index backwards inside the table: a sum of
  // -180 reads clamp[76].
  const uint8_t* cl = t.clamp + YuvTables::kClampOffset;
  *r = cl[y + c.r];
  *g = cl[y + c.g];
  *b = cl[y + c.b];
}

// Weights the channels after clamping, so the result is not simply Y for strong colours. Y = 255,
// U = 128, V = 255 gives R 255, G 164, B 255 and (7650 + 9676 + 2805) / 100 = 201. With neutral
// chroma the weights add up to 100 and grey equals Y.
inline uint8_t greyOf(const YuvTables& t, const Chroma& c, int y) {
  const uint8_t* cl = t.clamp + YuvTables::kClampOffset;
  return static_cast<uint8_t>((30 * cl[y + c.r] + 59 * cl[y + c.g] + 11 * cl[y + c.b]) / 100);
}

inline uint8_t clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Pixel accessor for the Bayer kernels: channel offsets inside a pixel of
// `step` bytes.
struct Out {
  uint8_t* dst;
  int width;
  int step;
  // The row is widened to size_t before multiplying so that large images do not overflow int. With
  // width 40 and step 3, row 1, column 2, channel 1 is byte 42 * 3 + 1 = 127.
  uint8_t& at(int i, int j, int channel) const { return dst[(static_cast<size_t>(i) * width + j) * step + channel]; }
};

// Callers cast integers to the enum, and bayerToGrey uses the id as an array index, so other
// values have to be turned away first.
inline bool validPattern(BayerPattern pattern) {
  int id = static_cast<int>(pattern);
  return id >= 0 && id <= 3;
}

// Step 1 of nearest neighbour and edge sense: copy every sample into its own channel.
inline void copySamples(const uint8_t* src, const Out& o, int w, int h, BayerPattern pattern, int rCh, int gCh,
                        int bCh) {
  // Only one channel per pixel is set here. The other two keep the destination's old bytes until a
  // later pass fills them, and those that no pass reaches keep them for good.
  auto s = [&](int i, int j) { return src[static_cast<size_t>(i) * w + j]; };
  const int id = static_cast<int>(pattern);
  // Ids 1 and 3 have green at row 0, column 0. Id 1 has red to its right and blue below it; id 3
  // has the two swapped.
  if (id == 1 || id == 3) {
    const int c1 = id == 1 ? rCh : bCh;  // colour of the even rows
    const int c2 = id == 1 ? bCh : rCh;  // colour of the odd rows
    for (int i = 0; i + 1 < h; i += 2)
      for (int j = 0; j + 1 < w; j += 2) {
        o.at(i, j, gCh) = s(i, j);
        o.at(i + 1, j + 1, gCh) = s(i + 1, j + 1);
        o.at(i, j + 1, c1) = s(i, j + 1);
        o.at(i + 1, j, c2) = s(i + 1, j);
      }
  } else {
    const int c0 = id == 0 ? bCh : rCh;  // colour at even row, even column
    const int c3 = id == 0 ? rCh : bCh;  // colour at odd row, odd column
    for (int i = 0; i + 1 < h; i += 2)
      for (int j = 0; j + 1 < w; j += 2) {
        o.at(i, j, c0) = s(i, j);
        o.at(i + 1, j + 1, c3) = s(i + 1, j + 1);
        o.at(i, j + 1, gCh) = s(i, j + 1);
        o.at(i + 1, j, gCh) = s(i + 1, j);
      }
  }
}

// Nearest neighbour in one pass over the 2x2 blocks. Every pixel of a block
// takes the block's red and blue samples; green is the block's own green
// sample of the same row, except that the row below a colour-at-origin tile
// (or the left column of a green-at-origin tile) borrows the green of the
// next block row, and the last row repeats the row above.
inline void nearestNeighbour(const uint8_t* src, const Out& o, int w, int h, BayerPattern pattern, int rCh, int gCh,
                             int bCh) {
  const int id = static_cast<int>(pattern);
  const bool greenFirst = id == 1 || id == 3;
  // Colour of the even rows / odd rows (green-first) or of (0,0) / (1,1).
  const int cA = greenFirst ? (id == 1 ? rCh : bCh) : (id == 0 ? bCh : rCh);
  const int cB = cA == rCh ? bCh : rCh;
  const size_t step = static_cast<size_t>(o.step);
  for (int i = 0; i + 1 < h; i += 2) {
    const uint8_t* s0 = src + static_cast<size_t>(i) * w;
    const uint8_t* s1 = s0 + w;
    // True for the last whole block row: i = 4 for h = 6, and also for h = 7, where row 6 belongs
    // to no block and lends nothing.
    const bool lastRow = i + 1 >= h - 2;
    const uint8_t* s2 = lastRow ? s0 : s1 + w;  // the row that lends green to row i+1
    uint8_t* d0 = o.dst + static_cast<size_t>(i) * w * step;
    uint8_t* d1 = d0 + static_cast<size_t>(w) * step;
    for (int j = 0; j + 1 < w; j += 2) {
      uint8_t a, b, g00, g01, g10, g11;
      if (greenFirst) {
        a = s0[j + 1];
        b = s1[j];
        g00 = s0[j];
        g01 = s1[j + 1];
        // The lower left pixel takes the green at row i + 2, same column; in the last block row it
        // repeats the block's own upper green.
        g10 = lastRow ? s0[j] : s2[j];
        g11 = s1[j + 1];
      } else {
        a = s0[j];
        b = s1[j + 1];
        g00 = s1[j];
        g01 = s0[j + 1];
        g10 = s1[j];
        // The mirror case: here the lower right pixel borrows from the next block row, in column j
        // + 1.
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
}

// Edge sense: green at colour sites of channel X from the smaller gradient.
// Rows are addressed through pointers; `c` is the byte offset of a channel.
inline void greenPass(const Out& o, int iBegin, int iEnd, int jBegin, int jEnd, int X, int G) {
  // Strides are in bytes and signed, because the neighbours are also reached with negative
  // offsets.
  const ptrdiff_t row = static_cast<ptrdiff_t>(o.width) * o.step;
  const ptrdiff_t px = o.step;
  for (int i = iBegin; i < iEnd; i += 2) {
    uint8_t* line = o.dst + static_cast<ptrdiff_t>(i) * row;
    for (int j = jBegin; j < jEnd; j += 2) {
      uint8_t* p = line + j * px;
      const int x = p[X];
      // Compares the site with the mean of its same-colour samples two pixels away, so the ranges
      // must keep two pixels and two rows clear on each side. Left 100, right 110 and x = 90 give
      // dh = 15; above 90 and below 92 give dv = 1, so green comes from the vertical neighbours.
      const int dh = std::abs(((p[X - 2 * px] + p[X + 2 * px]) >> 1) - x);
      const int dv = std::abs(((p[X - 2 * row] + p[X + 2 * row]) >> 1) - x);
      int g;
      if (dh < dv)
        g = (p[G - px] + p[G + px]) >> 1;
      else if (dh > dv)
        g = (p[G - row] + p[G + row]) >> 1;
      else
        g = (p[G - px] + p[G + px] + p[G - row] + p[G + row]) >> 2;
      // Only colour sites are written and only green sites are read for green, so the order of the
      // sites within the pass does not affect the result.
      p[G] = static_cast<uint8_t>(g);
    }
  }
}

enum class Fill { Horizontal, Vertical, Diagonal };

// Adds the neighbours' mean colour-minus-green difference to the green of the site. It reads X
// only at copied sample sites but needs the interpolated green, so both green passes must come
// before it, while the colour passes do not depend on each other.
template <Fill kFill>
inline void colourPass(const Out& o, int iBegin, int iEnd, int jBegin, int jEnd, int X, int G) {
  const ptrdiff_t row = static_cast<ptrdiff_t>(o.width) * o.step;
  const ptrdiff_t px = o.step;
  for (int i = iBegin; i < iEnd; i += 2) {
    uint8_t* line = o.dst + static_cast<ptrdiff_t>(i) * row;
    for (int j = jBegin; j < jEnd; j += 2) {
      uint8_t* p = line + j * px;
      const int g = p[G];
      int v;
      if constexpr (kFill == Fill::Horizontal) {
        // Division truncates toward zero, unlike a shift: with g = 100, colours 50 + 51 and greens
        // 52 + 52 the difference is -3, halved to -1, and the result is 99. A shift would give 98.
        v = g + ((p[X - px] + p[X + px]) - (p[G - px] + p[G + px])) / 2;
      } else if constexpr (kFill == Fill::Vertical) {
        v = g + ((p[X - row] + p[X + row]) - (p[G - row] + p[G + row])) / 2;
      } else {
        const ptrdiff_t a = -row - px, b = -row + px, c = row - px, d = row + px;
        v = g + ((p[X + a] + p[X + b] + p[X + c] + p[X + d]) - (p[G + a] + p[G + b] + p[G + c] + p[G + d])) / 4;
      }
      // The difference can push the value out of range: g = 200 with four neighbours of colour 250
      // and green 100 gives 200 + 600 / 4 = 350, stored as 255.
      p[X] = clamp255(v);
    }
  }
}

}  // namespace detail

using namespace detail;

inline void convertYUV411ToRGB(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* r,
                               uint8_t* g, uint8_t* b) {
  if (h < 1 || w < 4) return;
  const YuvTables& t = tables();
  const int groups = w / 4 > 1 ? w / 4 : 1;
  for (int row = 0; row < h; ++row)
    for (int k = 0; k < groups; ++k) {
      Chroma c(t, *u, *v);
      putRGB(t, c, y[0], r, g, b);
      putRGB(t, c, y[1], r + 3, g + 3, b + 3);
      // Offsets 2 and 5 are skipped because in the packed layout they hold V and the U of the next
      // group.
      putRGB(t, c, y[3], r + 6, g + 6, b + 6);
      putRGB(t, c, y[4], r + 9, g + 9, b + 9);
      y += 6, u += 6, v += 6;
      r += 12, g += 12, b += 12;
    }
}

inline void convertYUV411ToGrey(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* grey) {
  if (h < 1 || w < 4) return;
  const YuvTables& t = tables();
  const int groups = w / 4 > 1 ? w / 4 : 1;
  for (int row = 0; row < h; ++row)
    for (int k = 0; k < groups; ++k) {
      Chroma c(t, *u, *v);
      grey[0] = greyOf(t, c, y[0]);
      grey[1] = greyOf(t, c, y[1]);
      grey[2] = greyOf(t, c, y[3]);
      grey[3] = greyOf(t, c, y[4]);
      y += 6, u += 6, v += 6;
      grey += 4;
    }
}

inline void convertYUV422ToRGB(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* r,
                               uint8_t* g, uint8_t* b, int extraBytes = 0) {
  if (h < 1 || w < 2) return;
  const YuvTables& t = tables();
  const int pairs = w < 4 ? 1 : w / 2;
  const int step = 3 + extraBytes;
  // One loop over all rows is enough because neither source nor destination has row padding; an
  // odd last column is not skipped but is simply absent from both.
  const int pairs_total = pairs * h;
  for (int k = 0; k < pairs_total; ++k) {
    Chroma c(t, *u, *v);
    putRGB(t, c, y[0], r, g, b);
    putRGB(t, c, y[2], r + step, g + step, b + step);
    y += 4, u += 4, v += 4;
    r += 2 * step, g += 2 * step, b += 2 * step;
  }
}

inline void convertYUV422ToGrey(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* grey) {
  if (h < 1 || w < 2) return;
  const YuvTables& t = tables();
  const int pairs = w < 4 ? 1 : w / 2;
  const int pairs_total = pairs * h;
  for (int k = 0; k < pairs_total; ++k) {
    Chroma c(t, *u, *v);
    grey[0] = greyOf(t, c, y[0]);
    grey[1] = greyOf(t, c, y[2]);
    y += 4, u += 4, v += 4;
    grey += 2;
  }
}

namespace detail {

// Planar and semi-planar 4:2:0: every chroma row serves two luma rows.
template <bool kInterleavedVU, bool kAlpha>
inline void convert420(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* r, uint8_t* g,
                       uint8_t* b, uint8_t* a) {
  if (h < 1 || w < 2) return;
  const YuvTables& t = tables();
  const int pairs = w < 4 ? 1 : w / 2;
  const int step = kAlpha ? 4 : 3;
  // Interleaved rows hold a V and a U byte for each pair, hence twice the stride.
  const int chromaRow = kInterleavedVU ? 2 * pairs : pairs;
  for (int row = 0; row < h; ++row) {
    // Chroma is located anew for each row because rows 2n and 2n + 1 read the same one, while the
    // luma and output pointers just run on.
    const uint8_t* cu = u + static_cast<size_t>(row / 2) * chromaRow;
    const uint8_t* cv = v + static_cast<size_t>(row / 2) * chromaRow;
    for (int k = 0; k < pairs; ++k) {
      Chroma c(t, *cu, *cv);
      putRGB(t, c, y[0], r, g, b);
      putRGB(t, c, y[1], r + step, g + step, b + step);
      // Without alpha the caller passes a null pointer, so a must not be touched or advanced
      // outside this branch.
      if (kAlpha) {
        a[0] = 255;
        a[step] = 255;
        a += 2 * step;
      }
      y += 2;
      cu += kInterleavedVU ? 2 : 1;
      cv += kInterleavedVU ? 2 : 1;
      r += 2 * step, g += 2 * step, b += 2 * step;
    }
  }
}

}  // namespace detail

using namespace detail;

inline void convertYUV420ToRGB(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* r,
                               uint8_t* g, uint8_t* b) {
  convert420<false, false>(w, h, y, u, v, r, g, b, nullptr);
}

inline void convertYUV420ToRGBA(int w, int h, const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* r,
                                uint8_t* g, uint8_t* b, uint8_t* a) {
  convert420<false, true>(w, h, y, u, v, r, g, b, a);
}

inline void convertYVU420SPToRGBA(int w, int h, const uint8_t* y, const uint8_t* vu, uint8_t* r, uint8_t* g, uint8_t* b,
                                  uint8_t* a) {
  // V comes first in the pair, so U starts one byte later.
  convert420<true, true>(w, h, y, vu + 1, vu, r, g, b, a);
}

inline void bayerNearestNeighbour(const uint8_t* src, uint8_t* dst, int w, int h, BayerPattern pattern) {
  if (!validPattern(pattern)) return;
  nearestNeighbour(src, Out{dst, w, 3}, w, h, pattern, 0, 1, 2);
}

inline void bayerNearestNeighbourXRGB(const uint8_t* src, uint8_t* dst, int w, int h, BayerPattern pattern) {
  if (!validPattern(pattern)) return;
  Out o{dst, w, 4};
  nearestNeighbour(src, o, w, h, pattern, 1, 2, 3);
  // A separate loop over all pixels, so the first byte is also cleared in an odd last row or
  // column that the block pass leaves out.
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) o.at(i, j, 0) = 0;
}

inline void bayerEdgeSense(const uint8_t* src, uint8_t* dst, int w, int h, BayerPattern pattern) {
  if (!validPattern(pattern)) {
    std::fputs("Bad bayer pattern ID\n", stderr);
    return;
  }
  const int R = 0, G = 1, B = 2;
  Out o{dst, w, 3};
  copySamples(src, o, w, h, pattern, R, G, B);
  const int id = static_cast<int>(pattern);
  if (id == 1 || id == 3) {
    const int c1 = id == 1 ? R : B;
    const int c2 = id == 1 ? B : R;
    // Starts at row 3 because these samples lie on odd rows and row 1 would reach two rows up to
    // row -1. For h = 10 it visits rows 3, 5 and 7. The bounds of all these passes are part of the
    // expected result, since sites outside them keep their earlier bytes.
    greenPass(o, 3, h - 2, 2, w - 3, c2, G);
    greenPass(o, 2, h - 3, 3, w - 2, c1, G);
    colourPass<Fill::Horizontal>(o, 0, h - 1, 2, w - 1, c1, G);
    colourPass<Fill::Vertical>(o, 1, h - 2, 1, w, c1, G);
    colourPass<Fill::Diagonal>(o, 1, h - 2, 2, w - 1, c1, G);
    colourPass<Fill::Horizontal>(o, 1, h, 1, w - 2, c2, G);
    colourPass<Fill::Vertical>(o, 2, h - 1, 0, w - 1, c2, G);
    colourPass<Fill::Diagonal>(o, 2, h - 1, 1, w - 2, c2, G);
  } else {
    const int c0 = id == 0 ? B : R;
    const int c3 = id == 0 ? R : B;
    greenPass(o, 2, h - 2, 2, w - 3, c0, G);
    greenPass(o, 3, h - 3, 3, w - 2, c3, G);
    // For each colour the three passes fill the green sites beside its samples, the green sites
    // above and below them, and the sites of the opposite colour.
    colourPass<Fill::Horizontal>(o, 1, h - 1, 2, w - 1, c3, G);
    colourPass<Fill::Vertical>(o, 2, h - 2, 1, w, c3, G);
    colourPass<Fill::Diagonal>(o, 2, h - 2, 2, w - 1, c3, G);
    colourPass<Fill::Horizontal>(o, 0, h, 1, w - 2, c0, G);
    colourPass<Fill::Vertical>(o, 1, h - 1, 0, w - 1, c0, G);
    colourPass<Fill::Diagonal>(o, 1, h - 1, 1, w - 2, c0, G);
  }
}

inline void bayerToGrey(const uint8_t* src, uint8_t* dst, int w, int h, BayerPattern pattern) {
  if (!validPattern(pattern)) {
    std::fputs("Bad bayer pattern ID\n", stderr);
    return;
  }
  // Offsets of red and blue inside the 2x2 tile (row*2 + column); green is the rest.
  static const int redAt[4] = {3, 1, 0, 2};
  // Id 2 has red at index 0 and blue at 3, the two ends of the tile; id 1 has red at 1, top right,
  // and blue at 2, bottom left.
  static const int blueAt[4] = {0, 2, 3, 1};
  const int id = static_cast<int>(pattern);
  for (int i = 0; i + 1 < h; i += 2)
    for (int j = 0; j + 1 < w; j += 2) {
      const uint8_t* p0 = src + static_cast<size_t>(i) * w + j;
      const uint8_t* p1 = p0 + w;
      const int tile[4] = {p0[0], p0[1], p1[0], p1[1]};
      const int red = tile[redAt[id]];
      const int blue = tile[blueAt[id]];
      // Subtracting red and blue from the sum leaves the two greens, and their mean is rounded
      // down. Red 10, blue 20 and greens 30 and 33 give green 31 and a grey of (220 + 300 + 1829)
      // / 100 = 23.
      const int green = (tile[0] + tile[1] + tile[2] + tile[3] - red - blue) >> 1;
      const uint8_t grey = static_cast<uint8_t>((11 * blue + 30 * red + 59 * green) / 100);
      uint8_t* d0 = dst + static_cast<size_t>(i) * w + j;
      uint8_t* d1 = d0 + w;
      d0[0] = d0[1] = d1[0] = d1[1] = grey;
    }
}

inline void bayerToGreyAverage(const uint8_t* src, uint8_t* dst, int w, int h) {
  if (w < 1 || h < 1) return;
  for (int i = 0; i + 1 < h; i += 2)
    for (int j = 0; j + 1 < w; j += 2) {
      const uint8_t* p0 = src + static_cast<size_t>(i) * w + j;
      const uint8_t* p1 = p0 + w;
      // The unweighted mean is the same wherever the colours sit in the tile, so no pattern is
      // needed.
      const uint8_t mean = static_cast<uint8_t>((p0[0] + p0[1] + p1[0] + p1[1]) >> 2);
      uint8_t* d0 = dst + static_cast<size_t>(i) * w + j;
      uint8_t* d1 = d0 + w;
      d0[0] = d0[1] = d1[0] = d1[1] = mean;
    }
}

inline void bayerSimple(const uint8_t* src, uint8_t* dst, int w, int h) {
  if (w < 1 || h < 1) return;
  for (int i = 0; i < h - 1; ++i) {
    // Each output pixel uses the 2x2 window that starts at it, and this picks the window's even
    // and odd row: i = 1 takes row 2 as even and row 1 as odd. Columns are chosen the same way
    // below.
    const uint8_t* even = src + static_cast<size_t>(i % 2 == 0 ? i : i + 1) * w;
    const uint8_t* odd = src + static_cast<size_t>(i % 2 == 0 ? i + 1 : i) * w;
    uint8_t* out = dst + static_cast<size_t>(i) * w * 3;
    for (int j = 0; j < w - 1; ++j) {
      const int je = j % 2 == 0 ? j : j + 1;
      const int jo = j % 2 == 0 ? j + 1 : j;
      // Channel 0 comes from the even row and column and channel 2 from the odd ones; channel 1 is
      // the mean of the other two samples, rounded down.
      out[3 * j + 0] = even[je];
      out[3 * j + 1] = static_cast<uint8_t>((odd[je] + even[jo]) >> 1);
      out[3 * j + 2] = odd[jo];
    }
    // The last column has no right neighbour to form a window, so it is set to 0, as is the last
    // row after the loop.
    out[3 * (w - 1) + 0] = out[3 * (w - 1) + 1] = out[3 * (w - 1) + 2] = 0;
  }
  uint8_t* last = dst + static_cast<size_t>(h - 1) * w * 3;
  for (int j = 0; j < 3 * w; ++j) last[j] = 0;
}

}  // namespace ColourKernelReference
