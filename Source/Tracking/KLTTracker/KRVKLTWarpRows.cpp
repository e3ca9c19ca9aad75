#include "KLTTracker/KRVKLTWarpRows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "Base/KRVCpuFeatures.h"
#include "KLTTracker/KRVKLTWarpRowsKernels.h"

namespace KRV::KLTDetail {

namespace {

using namespace RowKernelParts;

#if defined(__SSE2__)
inline __m128d select(__m128d mask, __m128d a, __m128d b) {
  return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

// Positions of two pixels.
struct ProjectivePair {
  __m128d x, y;
};

// The homography's entries and the row's terms in registers.
struct ProjectiveModel {
  __m128d h0, h2, h3, h5, h6, h8, h1dy, h4dy, h7dy;

  ProjectiveModel(const double* H, double dy)
      : h0(_mm_set1_pd(H[0])), h2(_mm_set1_pd(H[2])), h3(_mm_set1_pd(H[3])), h5(_mm_set1_pd(H[5])),
        h6(_mm_set1_pd(H[6])), h8(_mm_set1_pd(H[8])), h1dy(_mm_set1_pd(H[1] * dy)), h4dy(_mm_set1_pd(H[4] * dy)),
        h7dy(_mm_set1_pd(H[7] * dy)) {}

  ProjectivePair project(__m128d dx) const {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d w = _mm_add_pd(_mm_add_pd(_mm_mul_pd(h6, dx), h7dy), h8);
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), w);
    // The model does not divide by w = 1; 1 / 1 is exactly 1, so only the
    // test of small magnitudes (false for not-a-number) matters.
    const __m128d divide = _mm_cmpgt_pd(magnitude, _mm_set1_pd(kSmallW));
    const __m128d s = select(divide, _mm_div_pd(one, w), one);
    return {_mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(h0, dx), h1dy), h2), s),
            _mm_mul_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(h3, dx), h4dy), h5), s)};
  }
};
#endif

void projectiveRowBaseline(const GreyView& image, const double* H, int halfLeft, double dy, int x0, int x1,
                           float* row, PatchMoments* moments) {
  int c = x0;
#if defined(__SSE2__)
  // The moments' sum and sum of squares as one pair: each value adds (v, v²)
  // to it, the very additions PatchMoments::add makes, in the same order.
  __m128d sums = moments ? _mm_setr_pd(moments->s1, moments->s2) : _mm_setzero_pd();
  double count = moments ? moments->n : 0.0;
  auto addOne = [&](float v) {
    if (v < 0.0f) return;
    count += 1.0;
    sums = _mm_add_pd(sums, _mm_setr_pd(static_cast<double>(v), static_cast<double>(v * v)));
  };
  const ProjectiveModel model(H, dy);
  // Offsets into the image are computed as exact integers in double
  // precision and converted to 32 bits, which needs an image below 2^31
  // pixels; larger ones take the per-pixel path.
  const bool vectorised = image.width * image.height < (int64_t(1) << 31);
  const __m128i minusOne = _mm_set1_epi32(-1);
  const __m128i lastX = _mm_set1_epi32(static_cast<int32_t>(std::min<int64_t>(image.width - 1, INT32_MAX)));
  const __m128i lastY = _mm_set1_epi32(static_cast<int32_t>(std::min<int64_t>(image.height - 1, INT32_MAX)));
  const __m128d widthD = _mm_set1_pd(static_cast<double>(image.width));
  // The row in chunks of up to 64 columns: first the positions of the whole
  // chunk (fractions and offsets), then its samples. Two passes without a
  // long chain through each group of four let the groups overlap.
  constexpr int kChunk = 64;
  alignas(16) float fractionsX[kChunk], fractionsY[kChunk];
  alignas(16) int32_t offsets[kChunk];
  bool inside[kChunk / 4];
  while (vectorised && c + 4 <= x1) {
    const int groups = std::min((x1 - c) / 4, kChunk / 4);
    for (int g = 0; g < groups; ++g) {
      const int at = c + 4 * g;
      const __m128d dxA = _mm_setr_pd(static_cast<double>(at - halfLeft), static_cast<double>(at + 1 - halfLeft));
      const ProjectivePair a = model.project(dxA);
      const ProjectivePair b = model.project(_mm_add_pd(dxA, _mm_set1_pd(2.0)));
      // Truncated corners in [0, last): there the per-pixel path's clamps
      // change nothing, truncation is its integer corner and both
      // neighbours exist. (A position in (−1, 0) truncates to 0 as the clamp
      // makes it, with the same fraction x − 0.) Not-a-number and far
      // positions convert to the most negative integer and fail.
      const __m128i XA = _mm_cvttpd_epi32(a.x), YA = _mm_cvttpd_epi32(a.y);
      const __m128i XB = _mm_cvttpd_epi32(b.x), YB = _mm_cvttpd_epi32(b.y);
      const __m128i X4 = _mm_unpacklo_epi64(XA, XB), Y4 = _mm_unpacklo_epi64(YA, YB);
      const __m128i ok = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(X4, minusOne), _mm_cmplt_epi32(X4, lastX)),
                                       _mm_and_si128(_mm_cmpgt_epi32(Y4, minusOne), _mm_cmplt_epi32(Y4, lastY)));
      inside[g] = _mm_movemask_epi8(ok) == 0xffff;
      if (!inside[g]) continue;
      const __m128d xA = _mm_cvtepi32_pd(XA), yA = _mm_cvtepi32_pd(YA);
      const __m128d xB = _mm_cvtepi32_pd(XB), yB = _mm_cvtepi32_pd(YB);
      _mm_store_ps(fractionsX + 4 * g,
                   _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(a.x, xA)), _mm_cvtpd_ps(_mm_sub_pd(b.x, xB))));
      _mm_store_ps(fractionsY + 4 * g,
                   _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(a.y, yA)), _mm_cvtpd_ps(_mm_sub_pd(b.y, yB))));
      const __m128i offA = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(yA, widthD), xA));
      const __m128i offB = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(yB, widthD), xB));
      _mm_store_si128(reinterpret_cast<__m128i*>(offsets + 4 * g), _mm_unpacklo_epi64(offA, offB));
    }
    for (int g = 0; g < groups; ++g, c += 4) {
      if (!inside[g]) {
        for (int k = 0; k < 4; ++k) {
          row[c + k] = projectiveSample(image, H, static_cast<double>(c + k - halfLeft), dy);
          if (moments) addOne(row[c + k]);
        }
        continue;
      }
      const int64_t groupOffsets[4] = {offsets[4 * g], offsets[4 * g + 1], offsets[4 * g + 2], offsets[4 * g + 3]};
      const __m128 v = bilinear(_mm_load_ps(fractionsX + 4 * g), _mm_load_ps(fractionsY + 4 * g),
                                gather(image.data, image.width, groupOffsets));
      _mm_storeu_ps(row + c, v);
      if (moments && _mm_movemask_ps(_mm_cmplt_ps(v, _mm_setzero_ps())) != 0) {
        // A position just left of or above the image (truncated to 0) has a
        // negative weight and may give a value below 0, which does not count.
        for (int k = 0; k < 4; ++k) addOne(row[c + k]);
      } else if (moments) {
        // No value is negative: each counts.
        const __m128 squares = _mm_mul_ps(v, v);
        const __m128d low = _mm_cvtps_pd(v), high = _mm_cvtps_pd(_mm_movehl_ps(v, v));
        const __m128d lowSquares = _mm_cvtps_pd(squares), highSquares = _mm_cvtps_pd(_mm_movehl_ps(squares, squares));
        sums = _mm_add_pd(sums, _mm_unpacklo_pd(low, lowSquares));
        sums = _mm_add_pd(sums, _mm_unpackhi_pd(low, lowSquares));
        sums = _mm_add_pd(sums, _mm_unpacklo_pd(high, highSquares));
        sums = _mm_add_pd(sums, _mm_unpackhi_pd(high, highSquares));
        count += 4.0;
      }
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
#else
  for (; c < x1; ++c) {
    row[c] = projectiveSample(image, H, static_cast<double>(c - halfLeft), dy);
    if (moments) moments->add(row[c]);
  }
#endif
}

void affineBIRowBaseline(const GreyView& image, const AffineWarp& warp, int halfLeft, float dy, int width, float* row) {
  const float a1dy = warp.a1 * dy, a3dy = warp.a3 * dy;
  int c = 0;
#if defined(__SSE2__)
  const __m128 a0 = _mm_set1_ps(warp.a0), a2 = _mm_set1_ps(warp.a2);
  const __m128 cx = _mm_set1_ps(warp.cx), cy = _mm_set1_ps(warp.cy);
  const __m128 vA1dy = _mm_set1_ps(a1dy), vA3dy = _mm_set1_ps(a3dy);
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
  const __m128 lastX = _mm_set1_ps(static_cast<float>(image.width - 1));
  const __m128 lastY = _mm_set1_ps(static_cast<float>(image.height - 1));
  const __m128 contrast = _mm_set1_ps(warp.contrast), brightness = _mm_set1_ps(warp.brightness);
  // Whole groups of four; a last partial group is taken as the four last
  // columns, whose values are the same whichever group computes them.
  for (int start = 0; width >= 4 && start < width; start += 4) {
    c = std::min(start, width - 4);
    const __m128 dx = _mm_cvtepi32_ps(_mm_setr_epi32(c - halfLeft, c + 1 - halfLeft, c + 2 - halfLeft, c + 3 - halfLeft));
    const __m128 x = _mm_add_ps(_mm_add_ps(cx, _mm_mul_ps(a0, dx)), vA1dy);
    const __m128 y = _mm_add_ps(_mm_add_ps(cy, _mm_mul_ps(a2, dx)), vA3dy);
    // Inside [0, last) the floor is the truncation and all four neighbours
    // exist.
    const __m128 ok = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(x, zero), _mm_cmplt_ps(x, lastX)),
                                 _mm_and_ps(_mm_cmpge_ps(y, zero), _mm_cmplt_ps(y, lastY)));
    if (_mm_movemask_ps(ok) != 15) {
      for (int k = 0; k < 4; ++k) row[c + k] = affineSample(image, warp, static_cast<float>(c + k - halfLeft), a1dy, a3dy);
      continue;
    }
    const __m128i X = _mm_cvttps_epi32(x), Y = _mm_cvttps_epi32(y);
    const __m128 fx = _mm_sub_ps(x, _mm_cvtepi32_ps(X)), fy = _mm_sub_ps(y, _mm_cvtepi32_ps(Y));
    int32_t xs[4], ys[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(xs), X);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ys), Y);
    int64_t offsets[4];
    for (int k = 0; k < 4; ++k) offsets[k] = int64_t(ys[k]) * image.width + xs[k];
    const __m128 v = bilinear(fx, fy, gather(image.data, image.width, offsets));
    // clamp(m, 0, 255) as std::clamp does it (a negative zero stays), then
    // not-a-number as 0.
    const __m128 m = _mm_add_ps(_mm_mul_ps(v, contrast), brightness);
    const __m128 low = _mm_or_ps(_mm_cmplt_ps(m, zero), _mm_cmpunord_ps(m, m));
    const __m128 high = _mm_cmpgt_ps(m, top);
    const __m128 kept = _mm_andnot_ps(_mm_or_ps(low, high), m);
    _mm_storeu_ps(row + c, _mm_or_ps(kept, _mm_and_ps(high, top)));
  }
  if (width >= 4) c = width;
#endif
  for (; c < width; ++c) row[c] = affineSample(image, warp, static_cast<float>(c - halfLeft), a1dy, a3dy);
}

bool avx2Supported() {
#if defined(KW_KLT_AVX2_ROWS)
  return cpuHasAVX2();
#else
  return false;
#endif
}

std::atomic<bool>& avx2Selected() {
  static std::atomic<bool> selected{avx2Supported()};
  return selected;
}

}  // namespace

bool rowKernelsSupported(RowKernels kernels) { return kernels == RowKernels::Baseline || avx2Supported(); }

bool useRowKernels(RowKernels kernels) {
  if (!rowKernelsSupported(kernels)) return false;
  avx2Selected().store(kernels == RowKernels::AVX2, std::memory_order_relaxed);
  return true;
}

RowKernels rowKernelsInUse() {
  return avx2Selected().load(std::memory_order_relaxed) ? RowKernels::AVX2 : RowKernels::Baseline;
}

void projectiveRowInside(const GreyView& image, const double* H, int halfLeft, double dy, int x0, int x1,
                         float* row, PatchMoments* moments) {
#if defined(KW_KLT_AVX2_ROWS)
  if (avx2Selected().load(std::memory_order_relaxed))
    return RowKernelParts::projectiveRowInsideAVX2(image, H, halfLeft, dy, x0, x1, row, moments);
#endif
  projectiveRowBaseline(image, H, halfLeft, dy, x0, x1, row, moments);
}

void affineBIRowInside(const GreyView& image, const AffineWarp& warp, int halfLeft, float dy, int width, float* row) {
#if defined(KW_KLT_AVX2_ROWS)
  // Rows of eight or more columns in images whose offsets fit 32 bits.
  if (avx2Selected().load(std::memory_order_relaxed) && width >= 8 &&
      image.width * image.height < (int64_t(1) << 31))
    return RowKernelParts::affineBIRowInsideAVX2(image, warp, halfLeft, dy, width, row);
#endif
  affineBIRowBaseline(image, warp, halfLeft, dy, width, row);
}

}  // namespace KRV::KLTDetail
