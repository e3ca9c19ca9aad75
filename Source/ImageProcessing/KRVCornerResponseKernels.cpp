#include "ImageProcessing/KRVCornerResponseKernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace KRV {

namespace {

// Rows whose running sums advance together: each row's recurrence is a chain
// of dependent additions, so several rows, each one column behind the row
// above it, keep the adders busy.
constexpr int kRowsInFlight = 4;

// Gradient products of the interior columns of image row r into p*[c].
void gradientProducts(const uint8_t* image, int W, int r, float* pxx, float* pxy, float* pyy) {
  const uint8_t* __restrict up = image + static_cast<std::ptrdiff_t>(r - 1) * W;
  const uint8_t* __restrict mid = image + static_cast<std::ptrdiff_t>(r) * W;
  const uint8_t* __restrict down = image + static_cast<std::ptrdiff_t>(r + 1) * W;
  float* __restrict xx = pxx;
  float* __restrict xy = pxy;
  float* __restrict yy = pyy;
  for (int c = 1; c <= W - 2; ++c) {
    const int gx = (up[c + 1] + 2 * mid[c + 1] + down[c + 1]) - (up[c - 1] + 2 * mid[c - 1] + down[c - 1]);
    const int gy = (down[c - 1] + 2 * down[c] + down[c + 1]) - (up[c - 1] + 2 * up[c] + up[c + 1]);
    // |gx|, |gy| <= 1020, so every product is an integer below 2^24 and
    // exact in single precision, as the product of the converted values is.
    xx[c] = static_cast<float>(gx * gx);
    xy[c] = static_cast<float>(gx * gy);
    yy[c] = static_cast<float>(gy * gy);
  }
}

}  // namespace

void accumulateStructureTables(const uint8_t* image, int W, int H, float* sxx, float* sxy, float* syy) {
  const std::size_t w = static_cast<std::size_t>(W);
  std::vector<float> products(3 * kRowsInFlight * w);
  auto product = [&](int table, int j) { return products.data() + (static_cast<std::size_t>(table) * kRowsInFlight + j) * w; };
  float* tables[3] = {sxx, sxy, syy};
  for (int r0 = 1; r0 <= H - 2; r0 += kRowsInFlight) {
    const int rows = std::min(kRowsInFlight, H - 1 - r0);
    for (int j = 0; j < rows; ++j) gradientProducts(image, W, r0 + j, product(0, j), product(1, j), product(2, j));
    // Row r0 + j computes column s − j at step s; the row above it computed
    // that column at step s − 1 and the column before at step s − 2.
    float running[3][kRowsInFlight] = {};
    const int last = W - 2;
    for (int s = 1; s <= last + rows - 1; ++s) {
      for (int j = 0; j < rows; ++j) {
        const int c = s - j;
        if (c < 1 || c > last) continue;
        const std::size_t i = static_cast<std::size_t>(r0 + j) * w + static_cast<std::size_t>(c);
        for (int t = 0; t < 3; ++t) {
          float* S = tables[t];
          running[t][j] = product(t, j)[c] + S[i - w] + running[t][j] - S[i - w - 1];
          S[i] = running[t][j];
        }
      }
    }
  }
}

void minimumEigenvalueRow(const float* xxLower, const float* xxUpper, const float* xyLower, const float* xyUpper,
                          const float* yyLower, const float* yyUpper, int k, int c0, int c1, float scale,
                          float* response) {
  auto window = [k](const float* lower, const float* upper, int c) {
    return lower[c + k] - upper[c + k] - lower[c - k - 1] + upper[c - k - 1];
  };
  int c = c0;
  const __m128 four = _mm_set1_ps(4.0f), half = _mm_set1_ps(0.5f), scaleV = _mm_set1_ps(scale);
  auto windowV = [k](const float* lower, const float* upper, int col) {
    const __m128 a = _mm_sub_ps(_mm_loadu_ps(lower + col + k), _mm_loadu_ps(upper + col + k));
    const __m128 b = _mm_sub_ps(a, _mm_loadu_ps(lower + col - k - 1));
    return _mm_add_ps(b, _mm_loadu_ps(upper + col - k - 1));
  };
  for (; c + 3 <= c1; c += 4) {
    const __m128 A = windowV(xxLower, xxUpper, c), B = windowV(xyLower, xyUpper, c), C = windowV(yyLower, yyUpper, c);
    const __m128 trace = _mm_add_ps(A, C);
    const __m128 det = _mm_sub_ps(_mm_mul_ps(A, C), _mm_mul_ps(B, B));
    const __m128 root = _mm_sqrt_ps(_mm_sub_ps(_mm_mul_ps(trace, trace), _mm_mul_ps(four, det)));
    _mm_storeu_ps(response + c, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(trace, root), half), scaleV));
  }
  for (; c <= c1; ++c) {
    const float A = window(xxLower, xxUpper, c), B = window(xyLower, xyUpper, c), C = window(yyLower, yyUpper, c);
    const float trace = A + C;
    response[c] = (trace - std::sqrt(trace * trace - 4.0f * (A * C - B * B))) * 0.5f * scale;
  }
}

void localMaximaOfRow(const float* above, const float* middle, const float* below, int W, float threshold,
                      std::vector<int>& columns) {
  auto isMaximum = [&](int c) {
    const float v = middle[c];
    if (!(v > threshold)) return false;
    for (const float* row : {above, middle, below})
      for (int dc = -1; dc <= 1; ++dc)
        if ((row != middle || dc != 0) && row[c + dc] > v) return false;
    return true;
  };
  int c = 1;
  const __m128 thresholdV = _mm_set1_ps(threshold);
  const __m128 lowest = _mm_set1_ps(-std::numeric_limits<float>::infinity());
  // max(x, m) gives m when x is NaN, so the running maximum of the eight
  // neighbours skips NaN values; a value is blocked exactly when that
  // maximum is greater than it.
  for (; c + 3 <= W - 2; c += 4) {
    const __m128 v = _mm_loadu_ps(middle + c);
    const int above_threshold = _mm_movemask_ps(_mm_cmpgt_ps(v, thresholdV));
    if (above_threshold == 0) continue;
    __m128 m = lowest;
    m = _mm_max_ps(_mm_loadu_ps(above + c - 1), m);
    m = _mm_max_ps(_mm_loadu_ps(above + c), m);
    m = _mm_max_ps(_mm_loadu_ps(above + c + 1), m);
    m = _mm_max_ps(_mm_loadu_ps(middle + c - 1), m);
    m = _mm_max_ps(_mm_loadu_ps(middle + c + 1), m);
    m = _mm_max_ps(_mm_loadu_ps(below + c - 1), m);
    m = _mm_max_ps(_mm_loadu_ps(below + c), m);
    m = _mm_max_ps(_mm_loadu_ps(below + c + 1), m);
    const int blocked = _mm_movemask_ps(_mm_cmpgt_ps(m, v));
    const int found = above_threshold & ~blocked;
    for (int lane = 0; lane < 4; ++lane)
      if (found & (1 << lane)) columns.push_back(c + lane);
  }
  for (; c <= W - 2; ++c)
    if (isMaximum(c)) columns.push_back(c);
}

}  // namespace KRV
