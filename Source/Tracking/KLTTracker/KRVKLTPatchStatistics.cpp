// Photometric statistics over patches: only non-negative values count, since
// −1 marks samples whose position fell outside the image.
#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "DataBases/KRVImage.h"
#include "KLTTracker/KRVKLTPatch.h"
#include "KLTTracker/KRVKLTPatchMoments.h"

namespace KRV {

// Reads the half-open region [regionX0, regionX1) × [regionY0, regionY1) row by row; width_ is the
// row stride, so the region may be narrower than the buffer.
void KLTPatch::computeMeanVariance(double& mean, double& variance) const {
  KLTDetail::PatchMoments moments;
  for (int r = regionY0; r < regionY1; ++r) {
    const float* row = pixels_.data() + static_cast<std::size_t>(r) * width_;
    for (int c = regionX0; c < regionX1; ++c) moments.add(row[c]);
  }
  moments.finish(mean, variance);
}

// Fits b = contrast · a + brightness by matching moments instead of pairing pixels. For example,
// mean 100 and variance 400 here against mean 130 and variance 1600 in other give contrast 40/20 =
// 2 and brightness 130 − 200 = −70.
void KLTPatch::estimateBrightnessContrast(const KLTPatch& other, double& brightness, double& contrast) const {
  double meanA = 0.0, varA = 0.0, meanB = 0.0, varB = 0.0;
  computeMeanVariance(meanA, varA);
  other.computeMeanVariance(meanB, varB);
  contrast = std::sqrt(varB) / std::sqrt(varA);
  brightness = meanB - contrast * meanA;
}

namespace {

// clamp(float(float(v · contrast) + brightness), 0, 255) with the products
// and sums in double precision, the order of std::max then std::min (a
// not-a-number stays one); values below 0 are left as they are.
float mappedValue(float v, double brightness, double contrast) {
  // A negative sample is a marker, not an intensity. Mapping it could lift it to 0 or more and
  // turn it into a valid pixel.
  if (v < 0.0f) return v;
  // With contrast 1.5 and brightness 120, a value of 100 becomes 150, then 270, and is stored as
  // 255. The product is rounded to float before the sum, and the vector path repeats that rounding
  // to give equal results.
  const float product = static_cast<float>(static_cast<double>(v) * contrast);
  const float mapped = static_cast<float>(static_cast<double>(product) + brightness);
  return std::min(std::max(mapped, 0.0f), 255.0f);
}

}  // namespace

void KLTPatch::applyBrightnessContrast(double brightness, double contrast) {
  for (int r = regionY0; r < regionY1; ++r) {
    float* row = pixels_.data() + static_cast<std::size_t>(r) * width_;
    int c = regionX0;
#if defined(__SSE2__)
    // Four values at a time, each through the same conversions as above.
    const __m128d gain = _mm_set1_pd(contrast), bias = _mm_set1_pd(brightness);
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    // Stops when fewer than four values remain. A region 10 wide takes two vector steps and leaves
    // two values to the scalar loop.
    for (; c + 4 <= regionX1; c += 4) {
      // The unaligned load is needed because row + c can start at any float.
      const __m128 v = _mm_loadu_ps(row + c);
      // Only the two low lanes widen to double, so a vector of four floats needs two calls, the
      // second on its upper pair moved down.
      auto half = [&](__m128 values) {
        const __m128 product = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(values), gain));
        return _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(product), bias));
      };
      const __m128 mapped = _mm_movelh_ps(half(v), half(_mm_movehl_ps(v, v)));
      // Both comparisons are false for a not-a-number, so it passes through unclamped, as in
      // mappedValue.
      const __m128 low = _mm_cmplt_ps(mapped, zero), high = _mm_cmplt_ps(top, mapped);
      const __m128 clamped = _mm_or_ps(_mm_andnot_ps(_mm_or_ps(low, high), mapped), _mm_and_ps(high, top));
      // Selects by the input v, not the mapped value, so markers are written back unchanged.
      const __m128 keep = _mm_cmplt_ps(v, zero);
      _mm_storeu_ps(row + c, _mm_or_ps(_mm_and_ps(keep, v), _mm_andnot_ps(keep, clamped)));
    }
#endif
    // Finishes the row after the vector loop, or handles all of it where SSE2 is absent.
    for (; c < regionX1; ++c) row[c] = mappedValue(row[c], brightness, contrast);
  }
}

// Uses this patch's region and stride to index other's pixels; this patch's own values play no
// part. Each value is truncated before it is added, so 1.9 contributes 1.
int32_t KLTPatch::integerSum(const KLTPatch& other) const {
  int32_t total = 0;
  for (int r = regionY0; r < regionY1; ++r)
    for (int c = regionX0; c < regionX1; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * width_ + c;
      if (i < other.pixels_.size()) total += static_cast<int32_t>(other.pixels_[i]);
    }
  return total;
}

// Returns the squared differences multiplied by the share n / bufferSize_ of pairs used: a sum of
// 200 over 50 pairs with a bufferSize_ of 100 gives 100.
double KLTPatch::ssd(const KLTPatch& other) const {
  double s = 0.0, n = 0.0;
  for (int r = regionY0; r < regionY1; ++r)
    for (int c = regionX0; c < regionX1; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * width_ + c;
      if (i >= other.pixels_.size()) continue;
      const float a = pixels_[i], b = other.pixels_[i];
      // One marked sample is enough to drop the pair, so n counts positions valid in both patches.
      if (a < 0.0f || b < 0.0f) continue;
      const double d = static_cast<double>(a - b);
      s += d * d;
      n += 1.0;
    }
  return n * s / bufferSize_;
}

// The mask alone selects pixels, and only a value of exactly 1 does so; the sign of the samples is
// not tested here. The sum is not normalised, and count is handed back for callers that need a
// mean.
double KLTPatch::maskedSsd(const KLTPatch& other, const KLTPatch& mask, int32_t& count) const {
  double s = 0.0;
  count = 0;
  for (int r = regionY0; r < regionY1; ++r)
    for (int c = regionX0; c < regionX1; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * width_ + c;
      if (i >= other.pixels_.size() || i >= mask.pixels_.size() || mask.pixels_[i] != 1.0f) continue;
      const double d = static_cast<double>(pixels_[i] - other.pixels_[i]);
      s += d * d;
      ++count;
    }
  return s;
}

// Shannon entropy in bits over the whole patch, not just the region. A flat patch gives 0, and one
// split evenly between two grey values gives 1.
double KLTPatch::entropy() const {
  std::array<int, 256> histogram{};
  const int n = width_ * height_;
  for (int i = 0; i < n; ++i) {
    const float v = pixels_[i];
    if (!(v > -1.0f && v < 256.0f)) continue;  // truncation toward zero must land in 0..255
    histogram[static_cast<std::size_t>(static_cast<int>(v))]++;
  }
  double result = 0.0;
  for (int count : histogram) {
    // An empty bin must be skipped: log(0) is minus infinity, and 0 times that is not a number.
    if (count == 0) continue;
    const double p = static_cast<double>(count) / n;
    result -= p * (std::log(p) / 0.6931471805599453);
  }
  return result;
}

// Each row holds the derivatives of one region pixel with respect to the homography at the
// identity. In the numbering of projectOffset the columns are h0, h3, h6, h1, h4, h7, h2, h5, so
// code that applies a solved update must use this column-by-column order.
void KLTPatch::computeProjectiveJacobian() {
  const int rows = width_ * height_;
  if (jacobian.rows != rows || jacobian.cols != 9) jacobian = DynamicMatrix(rows, 9);
  if (hasGradients()) {
    // k numbers region pixels consecutively, while i addresses the full patch buffer; they differ
    // as soon as the region is smaller than the patch.
    int k = 0;
    for (int r = regionY0; r < regionY1; ++r)
      for (int c = regionX0; c < regionX1; ++c, ++k) {
        const std::size_t i = static_cast<std::size_t>(r) * width_ + c;
        const double gx = gradX_[i], gy = gradY_[i];
        const double dx = c - halfLeft_, dy = r - halfUp_;
        const double radial = gx * dx + gy * dy;
        const double row[8] = {gx * dx, gy * dx, -radial * dx, gx * dy, gy * dy, -radial * dy, gx, gy};
        for (int j = 0; j < 8; ++j) jacobian(k, j) = row[j];
      }
  }
  normalMatrix = transpose(jacobian) * jacobian;
}

// Draws the whole patch with its top-left corner at (x, y) and clips it per pixel, so a partly or
// fully outside position is allowed.
void KLTPatch::drawInto(const std::shared_ptr<ImageGREY>& image, int32_t x, int32_t y) const {
  if (!image || image->getPixelCount() == 0) return;
  const auto W = static_cast<int64_t>(image->getWidth()), H = static_cast<int64_t>(image->getHeight());
  PixelGREY* out = image->getPixels();
  for (int r = 0; r < height_; ++r)
    for (int c = 0; c < width_; ++c) {
      // The sum is made in 64 bits so that an x or y near the int32 limits cannot overflow before
      // the bounds test.
      const int64_t ix = int64_t(x) + c, iy = int64_t(y) + r;
      if (ix < 0 || iy < 0 || ix >= W || iy >= H) continue;
      const float v = pixels_[static_cast<std::size_t>(r) * width_ + c];
      // Low 8 bits of the truncated value; values beyond the int range count as 0.
      const int64_t truncated = std::isfinite(v) && std::abs(v) < 2.0e9f ? static_cast<int64_t>(v) : 0;
      // Values wrap instead of clamping: 300 is stored as 44, and the −1 mark shows as 255.
      out[iy * W + ix].value = static_cast<uint8_t>(truncated & 0xff);
    }
}

}  // namespace KRV
