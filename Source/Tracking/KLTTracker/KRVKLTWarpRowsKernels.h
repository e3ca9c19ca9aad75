#pragma once

// The pieces the row kernels share: the per-pixel samples every vector path
// must reproduce bit for bit, the four-pixel SSE2 neighbour read and
// bilinear sum, and the AVX2 row kernels (KRVKLTWarpRowsAVX2.cpp), which the
// dispatcher in KRVKLTWarpRows.cpp calls only on processors that have AVX2.
// Internal to the row kernels.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KLTTracker/KRVKLTProjection.h"
#include "KLTTracker/KRVKLTWarpRows.h"

namespace KRV::KLTDetail::RowKernelParts {

inline float projectiveSample(const GreyView& image, const double* H, double dx, double dy) {
  double x = 0.0, y = 0.0;
  projectOffset(H, dx, dy, x, y);
  const int64_t lastX = image.width - 1, lastY = image.height - 1;
  const int64_t X = std::clamp<int64_t>(static_cast<int64_t>(std::clamp(x, 0.0, double(lastX))), 0, lastX);
  const int64_t Y = std::clamp<int64_t>(static_cast<int64_t>(std::clamp(y, 0.0, double(lastY))), 0, lastY);
  return bilinearBounded(image.data, image.width, image.height, X, Y, static_cast<float>(x - static_cast<double>(X)),
                         static_cast<float>(y - static_cast<double>(Y)));
}

inline float affineSample(const GreyView& image, const AffineWarp& a, float dx, float a1dy, float a3dy) {
  const float x = a.cx + a.a0 * dx + a1dy;
  const float y = a.cy + a.a2 * dx + a3dy;
  const float X = std::floor(x), Y = std::floor(y);
  const float fx = x - X, fy = y - Y;
  const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy), w01 = (1.0f - fx) * fy, w11 = fx * fy;
  const uint8_t* p = image.data + static_cast<int64_t>(Y) * image.width + static_cast<int64_t>(X);
  const float v = w00 * static_cast<float>(p[0]) + w10 * static_cast<float>(p[1]) +
                  w01 * static_cast<float>(p[image.width]) + w11 * static_cast<float>(p[image.width + 1]);
  const float mapped = std::clamp(v * a.contrast + a.brightness, 0.0f, 255.0f);
  return std::isnan(mapped) ? 0.0f : mapped;
}

#if defined(__SSE2__)
// The four neighbours of four pixels as floats: `offsets` index the top-left
// neighbour of each pixel.
struct Neighbours {
  __m128 p00, p10, p01, p11;
};

inline uint16_t pair(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline Neighbours gather(const uint8_t* data, int64_t width, const int64_t* offsets) {
  // Eight 16-bit lanes: the top pairs (p00 | p10 << 8) of the four pixels,
  // then their bottom pairs (p01 | p11 << 8); low and high bytes split and
  // widened to 32 bits.
  const uint8_t* p0 = data + offsets[0];
  const uint8_t* p1 = data + offsets[1];
  const uint8_t* p2 = data + offsets[2];
  const uint8_t* p3 = data + offsets[3];
  __m128i v = _mm_cvtsi32_si128(pair(p0));
  v = _mm_insert_epi16(v, pair(p1), 1);
  v = _mm_insert_epi16(v, pair(p2), 2);
  v = _mm_insert_epi16(v, pair(p3), 3);
  v = _mm_insert_epi16(v, pair(p0 + width), 4);
  v = _mm_insert_epi16(v, pair(p1 + width), 5);
  v = _mm_insert_epi16(v, pair(p2 + width), 6);
  v = _mm_insert_epi16(v, pair(p3 + width), 7);
  const __m128i zero = _mm_setzero_si128();
  const __m128i left = _mm_and_si128(v, _mm_set1_epi16(0xff)), right = _mm_srli_epi16(v, 8);
  return {_mm_cvtepi32_ps(_mm_unpacklo_epi16(left, zero)), _mm_cvtepi32_ps(_mm_unpacklo_epi16(right, zero)),
          _mm_cvtepi32_ps(_mm_unpackhi_epi16(left, zero)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(right, zero))};
}

// w00·p00 + w10·p10 + w01·p01 + w11·p11, summed left to right.
inline __m128 bilinear(__m128 fx, __m128 fy, const Neighbours& n) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
  __m128 v = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(gx, gy), n.p00), _mm_mul_ps(_mm_mul_ps(fx, gy), n.p10));
  v = _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(gx, fy), n.p01));
  return _mm_add_ps(v, _mm_mul_ps(_mm_mul_ps(fx, fy), n.p11));
}
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define KW_KLT_AVX2_ROWS 1
/// The AVX2 forms of projectiveRowInside and affineBIRowInside: the same
/// values and the same moments, bit for bit.
void projectiveRowInsideAVX2(const GreyView& image, const double* H, int halfLeft, double dy, int x0, int x1,
                             float* row, PatchMoments* moments);
void affineBIRowInsideAVX2(const GreyView& image, const AffineWarp& warp, int halfLeft, float dy, int width,
                           float* row);
/// The translation sampler's row, eight columns at a time: columns
/// [x0, x1) (at least eight) of w00·top[c] + w10·top[c + 1] + w01·bottom[c]
/// + w11·bottom[c + 1], summed left to right; each row is read up to column
/// x1.
void bilinearRowAVX2(const uint8_t* top, const uint8_t* bottom, float w00, float w10, float w01, float w11, int x0,
                     int x1, float* row);
/// The translation tracker's sums over columns [x0, x1) of rows [y0, y1)
/// (row stride `stride`) in eight lanes, element c of a row going to lane
/// (c - x0) mod 8: sums[0..7] += e·gx, sums[8..15] += e·gy with e = t - w,
/// and, with `withMatrix`, sums[16..23] += gx·gx, sums[24..31] += gx·gy,
/// sums[32..39] += gy·gy. Lanes past a row's end get +0; nothing past x1
/// is read.
void translationSumsAVX2(const float* t, const float* w, const float* gx, const float* gy, int stride, int x0, int x1,
                         int y0, int y1, bool withMatrix, float* sums);
#endif

}  // namespace KRV::KLTDetail::RowKernelParts
