#include "ImageProcessing/KRVExactDistanceTransform.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KRV {

bool ExactDistanceTransform::fits(int width, int height) {
  return width > 0 && height > 0 && int64_t(width) * width + int64_t(height) * height < (int64_t(1) << 24);
}

void ExactDistanceTransform::prepare(int width, int height) {
  // Farther than any pixel of the image; its square with a squared row
  // distance stays far inside 32 bits for the sizes that fit.
  width_ = width, height_ = height;
  infinity_ = width + height;
  column_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  sites_.resize(static_cast<std::size_t>(width));
  starts_.resize(static_cast<std::size_t>(width));
}

void ExactDistanceTransform::finishColumns() {
  const int width = width_, height = height_;
  for (int y = height - 2; y >= 0; --y) {
    int32_t* row = column_.data() + static_cast<std::ptrdiff_t>(y) * width;
    const int32_t* below = row + width;
    for (int x = 0; x < width; ++x) row[x] = std::min(row[x], below[x] + 1);
  }
}

void ExactDistanceTransform::rowPass(std::vector<float>& distances, int32_t cap) {
  const int width = width_, height = height_;
  distances.resize(column_.size());
  int32_t* sites = sites_.data();
  int32_t* starts = starts_.data();
  for (int y = 0; y < height; ++y) {
    const int32_t* g = column_.data() + static_cast<std::ptrdiff_t>(y) * width;
    float* out = distances.data() + static_cast<std::ptrdiff_t>(y) * width;
    auto f = [g](int32_t x, int32_t i) { return (x - i) * (x - i) + g[i] * g[i]; };
    // The first column from which parabola u lies below parabola i (i < u):
    // 1 + floor(numerator / denominator). Both are integers far below 2^53
    // and the denominator below 2^14, so the double quotient never rounds
    // across an integer.
    auto firstColumn = [g](int32_t i, int32_t u) {
      const int32_t numerator = u * u - i * i + g[u] * g[u] - g[i] * g[i];
      const int32_t denominator = 2 * (u - i);
      return 1 + static_cast<int32_t>(std::floor(double(numerator) / double(denominator)));
    };
    // The lower envelope of the parabolas of the columns whose feature lies
    // within the cap: a column beyond it gives no distance up to the cap.
    int q = -1;
#if defined(__SSE2__)
    const __m128i caps = _mm_set1_epi32(cap);
#endif
    for (int32_t u = 0; u < width; ++u) {
#if defined(__SSE2__)
      // Four columns at a time past those beyond the cap.
      while (u + 4 <= width &&
             _mm_movemask_epi8(_mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g + u)), caps)) == 0xFFFF)
        u += 4;
      if (u >= width) break;
#endif
      if (g[u] > cap) continue;
      while (q >= 0 && f(starts[q], sites[q]) > f(starts[q], u)) --q;
      if (q < 0) {
        q = 0;
        sites[0] = u;
        starts[0] = 0;
      } else {
        const int32_t w = firstColumn(sites[q], u);
        if (w < width) {
          ++q;
          sites[q] = u;
          starts[q] = w;
        }
      }
    }
    if (q < 0) {
      for (int32_t u = 0; u < width; ++u) out[u] = static_cast<float>(infinity_);
      continue;
    }
    // Each parabola's columns in one loop. Where the squares and their sum
    // are integers below 2^24, float arithmetic forms them exactly, as the
    // integer one does; a column without a feature can exceed that.
    for (int32_t end = width; q >= 0; --q) {
      const int32_t site = sites[q], start = starts[q];
      const int32_t height = g[site] * g[site];
      if (height < (int32_t(1) << 24) - width * width) {
        const float h = static_cast<float>(height);
        int32_t u = start;
#if defined(__SSE2__)
        // Four columns at a time, each lane the scalar loop's operations
        // (the square root is correctly rounded in both).
        const __m128 heights = _mm_set1_ps(h);
        const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
        for (; u + 4 <= end; u += 4) {
          const __m128 offset = _mm_cvtepi32_ps(_mm_add_epi32(lanes, _mm_set1_epi32(u - site)));
          _mm_storeu_ps(out + u, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(offset, offset), heights)));
        }
#endif
        for (; u < end; ++u) {
          const float offset = static_cast<float>(u - site);
          out[u] = std::sqrt(offset * offset + h);
        }
      } else {
        for (int32_t u = start; u < end; ++u) out[u] = std::sqrt(static_cast<float>(f(u, site)));
      }
      end = start;
    }
  }
}

float ExactDistanceTransform::distanceAt(int x, int y, int32_t limit) const {
  const int32_t* g = column_.data() + static_cast<std::ptrdiff_t>(y) * width_;
  int32_t best = g[x] * g[x];
  // A column farther than the limit holds no distance up to it.
  const int32_t last = std::min(limit, std::max(x, width_ - 1 - x));
  for (int32_t offset = 1; offset <= last && offset * offset < best; ++offset) {
    const int32_t step = offset * offset;
    if (x - offset >= 0) best = std::min(best, step + g[x - offset] * g[x - offset]);
    if (x + offset < width_) best = std::min(best, step + g[x + offset] * g[x + offset]);
  }
  return std::sqrt(static_cast<float>(best));
}

}  // namespace KRV
