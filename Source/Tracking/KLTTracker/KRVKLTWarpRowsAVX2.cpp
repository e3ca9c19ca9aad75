// AVX2 forms of the inside row samplers, of the translation sampler's
// bilinear row and of the translation tracker's sums: four projective
// positions per step in double precision and eight bilinear values or sum
// lanes per step in single precision, with the operations
// of the per-pixel expressions in their order (no fused multiply-add: the
// file is compiled without contraction), so that every value and every
// moment equals the baseline's bit for bit.
// Only functions marked for AVX2 live here; the dispatcher calls them after
// checking the processor.

#include "KLTTracker/KRVKLTWarpRowsKernels.h"

#if defined(KW_KLT_AVX2_ROWS)

#include <immintrin.h>

namespace KRV::KLTDetail::RowKernelParts {

namespace {

// The homography's entries and the row's terms, four lanes wide.
struct Model4 {
  __m256d h0, h2, h3, h5, h6, h8, h1dy, h4dy, h7dy;
};

[[gnu::target("avx2")]] inline Model4 makeModel(const double* H, double dy) {
  return {_mm256_set1_pd(H[0]),      _mm256_set1_pd(H[2]),      _mm256_set1_pd(H[3]),
          _mm256_set1_pd(H[5]),      _mm256_set1_pd(H[6]),      _mm256_set1_pd(H[8]),
          _mm256_set1_pd(H[1] * dy), _mm256_set1_pd(H[4] * dy), _mm256_set1_pd(H[7] * dy)};
}

// The projective model of four offsets; w = 1 is not divided by, which
// changes nothing since 1 / 1 is exactly 1; small magnitudes and
// not-a-number are not divided by either.
[[gnu::target("avx2")]] inline void project(const Model4& m, __m256d dx, __m256d& x, __m256d& y) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d w = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m.h6, dx), m.h7dy), m.h8);
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), w);
  const __m256d divide = _mm256_cmp_pd(magnitude, _mm256_set1_pd(kSmallW), _CMP_GT_OQ);
  const __m256d s = _mm256_blendv_pd(one, _mm256_div_pd(one, w), divide);
  x = _mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m.h0, dx), m.h1dy), m.h2), s);
  y = _mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m.h3, dx), m.h4dy), m.h5), s);
}

// The neighbours of eight pixels: two four-pixel reads side by side.
struct Neighbours8 {
  __m256 p00, p10, p01, p11;
};

[[gnu::target("avx2")]] inline Neighbours8 gather8(const uint8_t* data, int64_t width, const int64_t* offsets) {
  const Neighbours a = gather(data, width, offsets), b = gather(data, width, offsets + 4);
  return {_mm256_set_m128(b.p00, a.p00), _mm256_set_m128(b.p10, a.p10), _mm256_set_m128(b.p01, a.p01),
          _mm256_set_m128(b.p11, a.p11)};
}

// w00·p00 + w10·p10 + w01·p01 + w11·p11, summed left to right.
[[gnu::target("avx2")]] inline __m256 bilinear8(__m256 fx, __m256 fy, const Neighbours8& n) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
  __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(gx, gy), n.p00), _mm256_mul_ps(_mm256_mul_ps(fx, gy), n.p10));
  v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(gx, fy), n.p01));
  return _mm256_add_ps(v, _mm256_mul_ps(_mm256_mul_ps(fx, fy), n.p11));
}

// Adds four values that are not negative to the (sum, sum of squares) pair
// one after the other, each square in single precision.
inline __m128d addFour(__m128d sums, __m128 v) {
  const __m128 squares = _mm_mul_ps(v, v);
  const __m128d low = _mm_cvtps_pd(v), high = _mm_cvtps_pd(_mm_movehl_ps(v, v));
  const __m128d lowSquares = _mm_cvtps_pd(squares), highSquares = _mm_cvtps_pd(_mm_movehl_ps(squares, squares));
  sums = _mm_add_pd(sums, _mm_unpacklo_pd(low, lowSquares));
  sums = _mm_add_pd(sums, _mm_unpackhi_pd(low, lowSquares));
  sums = _mm_add_pd(sums, _mm_unpacklo_pd(high, highSquares));
  return _mm_add_pd(sums, _mm_unpackhi_pd(high, highSquares));
}

// Eight 8-bit pixels as floats.
[[gnu::target("avx2")]] inline __m256 widenEight(const uint8_t* pixels) {
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels))));
}

}  // namespace

[[gnu::target("avx2")]] void bilinearRowAVX2(const uint8_t* top, const uint8_t* bottom, float w00, float w10,
                                             float w01, float w11, int x0, int x1, float* row) {
  const __m256 a = _mm256_set1_ps(w00), b = _mm256_set1_ps(w10), c01 = _mm256_set1_ps(w01), d = _mm256_set1_ps(w11);
  // A last partial group is taken as the last eight columns, whose values
  // are the same whichever group computes them.
  for (int start = x0; start < x1; start += 8) {
    const int c = std::min(start, x1 - 8);
    __m256 v = _mm256_add_ps(_mm256_mul_ps(a, widenEight(top + c)), _mm256_mul_ps(b, widenEight(top + c + 1)));
    v = _mm256_add_ps(v, _mm256_mul_ps(c01, widenEight(bottom + c)));
    v = _mm256_add_ps(v, _mm256_mul_ps(d, widenEight(bottom + c + 1)));
    _mm256_storeu_ps(row + c, v);
  }
}

namespace {
struct TranslationLanes {
  __m256 bx, by, xx, xy, yy;
};

template <bool WithMatrix>
[[gnu::target("avx2")]] inline void addLanes(TranslationLanes& s, __m256 e, __m256 ggx, __m256 ggy) {
  s.bx = _mm256_add_ps(s.bx, _mm256_mul_ps(e, ggx));
  s.by = _mm256_add_ps(s.by, _mm256_mul_ps(e, ggy));
  if constexpr (WithMatrix) {
    s.xx = _mm256_add_ps(s.xx, _mm256_mul_ps(ggx, ggx));
    s.xy = _mm256_add_ps(s.xy, _mm256_mul_ps(ggx, ggy));
    s.yy = _mm256_add_ps(s.yy, _mm256_mul_ps(ggy, ggy));
  }
}

template <bool WithMatrix>
[[gnu::target("avx2")]] inline void translationSums(const float* t, const float* w, const float* gx, const float* gy,
                                                    int stride, int x0, int x1, int y0, int y1, float* sums) {
  TranslationLanes s{_mm256_loadu_ps(sums), _mm256_loadu_ps(sums + 8), _mm256_loadu_ps(sums + 16),
                     _mm256_loadu_ps(sums + 24), _mm256_loadu_ps(sums + 32)};
  const int whole = x0 + ((x1 - x0) / 8) * 8;
  const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(x1 - whole), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  for (int row = y0; row < y1; ++row) {
    const std::ptrdiff_t base = static_cast<std::ptrdiff_t>(row) * stride;
    const float *tr = t + base, *wr = w + base, *gxr = gx + base, *gyr = gy + base;
    for (int c = x0; c < whole; c += 8)
      addLanes<WithMatrix>(s, _mm256_sub_ps(_mm256_loadu_ps(tr + c), _mm256_loadu_ps(wr + c)),
                           _mm256_loadu_ps(gxr + c), _mm256_loadu_ps(gyr + c));
    // Masked reads give +0 past the row's end, and +0 + 0·0 leaves a lane
    // as it is.
    if (whole < x1)
      addLanes<WithMatrix>(s, _mm256_sub_ps(_mm256_maskload_ps(tr + whole, keep), _mm256_maskload_ps(wr + whole, keep)),
                           _mm256_maskload_ps(gxr + whole, keep), _mm256_maskload_ps(gyr + whole, keep));
  }
  _mm256_storeu_ps(sums, s.bx);
  _mm256_storeu_ps(sums + 8, s.by);
  if constexpr (WithMatrix) {
    _mm256_storeu_ps(sums + 16, s.xx);
    _mm256_storeu_ps(sums + 24, s.xy);
    _mm256_storeu_ps(sums + 32, s.yy);
  }
}
}  // namespace

[[gnu::target("avx2")]] void translationSumsAVX2(const float* t, const float* w, const float* gx, const float* gy,
                                                 int stride, int x0, int x1, int y0, int y1, bool withMatrix,
                                                 float* sums) {
  if (withMatrix)
    translationSums<true>(t, w, gx, gy, stride, x0, x1, y0, y1, sums);
  else
    translationSums<false>(t, w, gx, gy, stride, x0, x1, y0, y1, sums);
}

[[gnu::target("avx2")]] void projectiveRowInsideAVX2(const GreyView& image, const double* H, int halfLeft, double dy,
                                                     int x0, int x1, float* row, PatchMoments* moments) {
  int c = x0;
  __m128d sums = moments ? _mm_setr_pd(moments->s1, moments->s2) : _mm_setzero_pd();
  double count = moments ? moments->n : 0.0;
  auto addOne = [&](float v) {
    if (v < 0.0f) return;
    count += 1.0;
    sums = _mm_add_pd(sums, _mm_setr_pd(static_cast<double>(v), static_cast<double>(v * v)));
  };
  // Four values: a position just left of or above the image (truncated to
  // 0) has a negative weight and may give a value below 0, which does not
  // count; otherwise all four count.
  auto addValues = [&](__m128 v) {
    if (_mm_movemask_ps(_mm_cmplt_ps(v, _mm_setzero_ps())) != 0) {
      alignas(16) float values[4];
      _mm_store_ps(values, v);
      for (float value : values) addOne(value);
      return;
    }
    sums = addFour(sums, v);
    count += 4.0;
  };
  const Model4 model = makeModel(H, dy);
  // Offsets are exact integers in double precision converted to 32 bits:
  // images of 2^31 pixels or more take the per-pixel path.
  const bool vectorised = image.width * image.height < (int64_t(1) << 31);
  const __m128i minusOne = _mm_set1_epi32(-1);
  const __m128i lastX = _mm_set1_epi32(static_cast<int32_t>(std::min<int64_t>(image.width - 1, INT32_MAX)));
  const __m128i lastY = _mm_set1_epi32(static_cast<int32_t>(std::min<int64_t>(image.height - 1, INT32_MAX)));
  const __m256d widthD = _mm256_set1_pd(static_cast<double>(image.width));
  // Chunks of up to 64 columns: first the positions of the whole chunk,
  // then its samples, eight at a time where two neighbouring groups of four
  // are inside, else four at a time or pixel by pixel.
  constexpr int kChunk = 64;
  alignas(32) float fractionsX[kChunk], fractionsY[kChunk];
  alignas(32) int32_t offsets[kChunk];
  bool inside[kChunk / 4];
  while (vectorised && c + 4 <= x1) {
    const int groups = std::min((x1 - c) / 4, kChunk / 4);
    for (int g = 0; g < groups; ++g) {
      const double at = static_cast<double>(c + 4 * g - halfLeft);
      __m256d x, y;
      project(model, _mm256_setr_pd(at, at + 1.0, at + 2.0, at + 3.0), x, y);
      // Truncated corners in [0, last): as in the baseline, the per-pixel
      // clamps change nothing there and both neighbours exist; not-a-number
      // and far positions convert to the most negative integer and fail.
      const __m128i X = _mm256_cvttpd_epi32(x), Y = _mm256_cvttpd_epi32(y);
      const __m128i ok = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(X, minusOne), _mm_cmplt_epi32(X, lastX)),
                                       _mm_and_si128(_mm_cmpgt_epi32(Y, minusOne), _mm_cmplt_epi32(Y, lastY)));
      inside[g] = _mm_movemask_epi8(ok) == 0xffff;
      if (!inside[g]) continue;
      const __m256d xD = _mm256_cvtepi32_pd(X), yD = _mm256_cvtepi32_pd(Y);
      _mm_store_ps(fractionsX + 4 * g, _mm256_cvtpd_ps(_mm256_sub_pd(x, xD)));
      _mm_store_ps(fractionsY + 4 * g, _mm256_cvtpd_ps(_mm256_sub_pd(y, yD)));
      _mm_store_si128(reinterpret_cast<__m128i*>(offsets + 4 * g),
                      _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(yD, widthD), xD)));
    }
    for (int g = 0; g < groups;) {
      int64_t groupOffsets[8];
      if (g + 1 < groups && inside[g] && inside[g + 1]) {
        for (int k = 0; k < 8; ++k) groupOffsets[k] = offsets[4 * g + k];
        const __m256 v = bilinear8(_mm256_loadu_ps(fractionsX + 4 * g), _mm256_loadu_ps(fractionsY + 4 * g),
                                   gather8(image.data, image.width, groupOffsets));
        _mm256_storeu_ps(row + c, v);
        if (moments) {
          addValues(_mm256_castps256_ps128(v));
          addValues(_mm256_extractf128_ps(v, 1));
        }
        c += 8;
        g += 2;
        continue;
      }
      if (inside[g]) {
        for (int k = 0; k < 4; ++k) groupOffsets[k] = offsets[4 * g + k];
        const __m128 v = bilinear(_mm_load_ps(fractionsX + 4 * g), _mm_load_ps(fractionsY + 4 * g),
                                  gather(image.data, image.width, groupOffsets));
        _mm_storeu_ps(row + c, v);
        if (moments) addValues(v);
      } else {
        for (int k = 0; k < 4; ++k) {
          row[c + k] = projectiveSample(image, H, static_cast<double>(c + k - halfLeft), dy);
          if (moments) addOne(row[c + k]);
        }
      }
      c += 4;
      ++g;
    }
  }
  for (; c < x1; ++c) {
    row[c] = projectiveSample(image, H, static_cast<double>(c - halfLeft), dy);
    if (moments) addOne(row[c]);
  }
  if (moments) {
    moments->n = count;
    moments->s1 = _mm_cvtsd_f64(sums);
    moments->s2 = _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums));
  }
}

[[gnu::target("avx2")]] void affineBIRowInsideAVX2(const GreyView& image, const AffineWarp& warp, int halfLeft,
                                                   float dy, int width, float* row) {
  const float a1dy = warp.a1 * dy, a3dy = warp.a3 * dy;
  const __m256 a0 = _mm256_set1_ps(warp.a0), a2 = _mm256_set1_ps(warp.a2);
  const __m256 cx = _mm256_set1_ps(warp.cx), cy = _mm256_set1_ps(warp.cy);
  const __m256 vA1dy = _mm256_set1_ps(a1dy), vA3dy = _mm256_set1_ps(a3dy);
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f);
  const __m256 lastX = _mm256_set1_ps(static_cast<float>(image.width - 1));
  const __m256 lastY = _mm256_set1_ps(static_cast<float>(image.height - 1));
  const __m256 contrast = _mm256_set1_ps(warp.contrast), brightness = _mm256_set1_ps(warp.brightness);
  const __m256i imageWidth = _mm256_set1_epi32(static_cast<int32_t>(image.width));
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // Groups of eight; a last partial group is taken as the eight last
  // columns, whose values are the same whichever group computes them. The
  // dispatcher sends rows of fewer than eight columns, and images whose
  // offsets do not fit 32 bits, to the baseline.
  for (int start = 0; start < width; start += 8) {
    const int c = std::min(start, width - 8);
    const __m256 dx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(c - halfLeft), steps));
    const __m256 x = _mm256_add_ps(_mm256_add_ps(cx, _mm256_mul_ps(a0, dx)), vA1dy);
    const __m256 y = _mm256_add_ps(_mm256_add_ps(cy, _mm256_mul_ps(a2, dx)), vA3dy);
    // Inside [0, last) the floor is the truncation and all four neighbours
    // exist.
    const __m256 ok = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GE_OQ), _mm256_cmp_ps(x, lastX, _CMP_LT_OQ)),
                                    _mm256_and_ps(_mm256_cmp_ps(y, zero, _CMP_GE_OQ), _mm256_cmp_ps(y, lastY, _CMP_LT_OQ)));
    if (_mm256_movemask_ps(ok) != 0xff) {
      for (int k = 0; k < 8; ++k) row[c + k] = affineSample(image, warp, static_cast<float>(c + k - halfLeft), a1dy, a3dy);
      continue;
    }
    const __m256i X = _mm256_cvttps_epi32(x), Y = _mm256_cvttps_epi32(y);
    const __m256 fx = _mm256_sub_ps(x, _mm256_cvtepi32_ps(X)), fy = _mm256_sub_ps(y, _mm256_cvtepi32_ps(Y));
    alignas(32) int32_t offsets32[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets32), _mm256_add_epi32(_mm256_mullo_epi32(Y, imageWidth), X));
    int64_t offsets[8];
    for (int k = 0; k < 8; ++k) offsets[k] = offsets32[k];
    const __m256 v = bilinear8(fx, fy, gather8(image.data, image.width, offsets));
    // clamp(m, 0, 255) as std::clamp does it (a negative zero stays), then
    // not-a-number as 0.
    const __m256 m = _mm256_add_ps(_mm256_mul_ps(v, contrast), brightness);
    const __m256 low = _mm256_or_ps(_mm256_cmp_ps(m, zero, _CMP_LT_OQ), _mm256_cmp_ps(m, m, _CMP_UNORD_Q));
    const __m256 high = _mm256_cmp_ps(m, top, _CMP_GT_OQ);
    const __m256 kept = _mm256_andnot_ps(_mm256_or_ps(low, high), m);
    _mm256_storeu_ps(row + c, _mm256_or_ps(kept, _mm256_and_ps(high, top)));
  }
}

}  // namespace KRV::KLTDetail::RowKernelParts

#endif
