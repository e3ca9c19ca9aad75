/*
 * Resamples a grey image through a homography into the patch's float pixels and keeps a parallel
 * mask of the pixels that received a value. Both public overloads run the same template and differ
 * in the precision of the mapping. The statistics then read pixels and mask together, restricted
 * to the patch region, so sampling has to come first: a new mask is all zeros. The drawing methods
 * only read the patch and write into an image of the caller.
 */
#include "KLTTracker/KRVKLTMaskPatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "DataBases/KRVImage.h"
#include "KLTTracker/KRVKLTProjection.h"

namespace KRV {

namespace {

// The low 8 bits of the value truncated toward zero; values that are not
// finite or beyond the integer range count as 0.
uint8_t lowByte(float value) {
  // The range test precedes the cast because converting an out-of-range float to an integer is
  // undefined. Larger values wrap instead of saturating: 300.7 gives 44, and -1.5 gives 255.
  const int64_t truncated = std::isfinite(value) && std::abs(value) < 2.0e9f ? static_cast<int64_t>(value) : 0;
  return static_cast<uint8_t>(truncated & 0xff);
}

// Positions this far out are outside every image and keep the integer
// conversion defined.
constexpr double kFarOutside = 1.0e9;

}  // namespace

KLTMaskPatch::KLTMaskPatch(uint32_t halfWidth, uint32_t halfHeight)
    : KLTPatch(halfWidth, halfHeight), mask(static_cast<std::size_t>(getBufferSize()), 0.0f) {}

KLTMaskPatch::~KLTMaskPatch() = default;

template <typename Real>
bool KLTMaskPatch::sampleMasked(const ImageGREY* image, const Real* H) {
  if (!image) return false;
  markGradientsInvalid();
  const Real cornersX[2] = {static_cast<Real>(-getHalfLeft()), static_cast<Real>(getHalfRight())};
  const Real cornersY[2] = {static_cast<Real>(-getHalfUp()), static_cast<Real>(getHalfDown())};
  // w is linear in the offset, so being positive at the four corners makes it positive over the
  // whole patch. The negated comparison also rejects NaN.
  for (Real dy : cornersY)
    for (Real dx : cornersX)
      if (!(KLTDetail::projectiveW(H, dx, dy) > Real(0))) return false;
  // Done after the corner test, so a rejected homography leaves the old mask. It also fits the
  // mask to the present buffer size if the patch was resized.
  mask.assign(static_cast<std::size_t>(getBufferSize()), 0.0f);

  const bool hasPixels = image->getPixelCount() > 0;
  const auto W = hasPixels ? static_cast<int64_t>(image->getWidth()) : 0;
  const auto Ht = hasPixels ? static_cast<int64_t>(image->getHeight()) : 0;
  // With w positive the patch maps to a convex quadrilateral, so four corners inside the image put
  // every pixel inside. An image without pixels has W = Ht = 0, and no corner can pass.
  bool cornersInside = true;
  for (Real dy : cornersY)
    for (Real dx : cornersX) {
      Real x = 0, y = 0;
      KLTDetail::projectOffset(H, dx, dy, x, y);
      if (!(x >= 0 && y >= 0 && x <= static_cast<Real>(W - 1) && y <= static_cast<Real>(Ht - 1))) cornersInside = false;
    }
  if (!cornersInside && !hasPixels) {
    std::printf("Oh-oh! Kein Bild.\n");
    return false;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(image->getPixels());
  float* values = getPixels();
  const int width = getWidth();
  for (int r = 0; r < getHeight(); ++r)
    for (int c = 0; c < width; ++c) {
      Real x = 0, y = 0;
      KLTDetail::projectOffset(H, static_cast<Real>(c - getHalfLeft()), static_cast<Real>(r - getHalfUp()), x, y);
      const std::size_t i = static_cast<std::size_t>(r) * width + c;
      const bool usable = std::abs(static_cast<double>(x)) < kFarOutside && std::abs(static_cast<double>(y)) < kFarOutside;
      int64_t X = usable ? static_cast<int64_t>(x) : -1;  // truncation toward zero
      int64_t Y = usable ? static_cast<int64_t>(y) : -1;
      // The sum is the linear index of the pixel one column right and one row down, which
      // interpolation may need. For a 10 x 8 image, X = 8, Y = 6 gives 79 < 80 and passes; Y = 7
      // gives 89 and fails.
      bool valid = X >= 0 && Y >= 0 && X < W && (Y * W + X) + W + 1 < W * Ht;
      // With the corners inside, every pixel is sampled; the clamp only
      // absorbs rounding at the border.
      if (cornersInside) {
        // The bounds are in order here, since a corner can only be inside when W and Ht are at
        // least 1.
        X = std::clamp<int64_t>(X, 0, W - 1);
        Y = std::clamp<int64_t>(Y, 0, Ht - 1);
        valid = true;
      }
      if (valid) {
        values[i] = KLTDetail::bilinearBounded(data, W, Ht, X, Y, static_cast<float>(x - static_cast<Real>(X)),
                                               static_cast<float>(y - static_cast<Real>(Y)));
        mask[i] = 1.0f;
      } else {
        values[i] = 0.0f;
        mask[i] = 0.0f;
      }
    }
  return true;
}

bool KLTMaskPatch::sampleProjectiveMasked(const ImageGREY* image, const double* H) { return sampleMasked(image, H); }

bool KLTMaskPatch::sampleProjectiveMasked(const ImageGREY* image, const float* H) { return sampleMasked(image, H); }

// Sums count, values and squares in one pass over the region. Values 1, 2, 3 give n = 3, s = 6, q
// = 14, so the mean is 2 and the variance (42 - 36) / 3 / 2 = 1. At least two masked pixels are
// needed, as the divisors are n and n - 1.
void KLTMaskPatch::computeMaskedMeanVariance(double& mean, double& variance) const {
  double n = 0.0, s = 0.0, q = 0.0;
  const float* values = getPixels();
  for (int r = regionY0; r < regionY1; ++r)
    for (int c = regionX0; c < regionX1; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * getWidth() + c;
      if (mask[i] != 1.0f) continue;
      const float v = values[i];
      n += 1.0;
      s += v;
      q += static_cast<double>(v * v);
    }
  mean = s / n;
  variance = (n * q - s * s) / n / (n - 1.0);
}

// Hands out the two public fields as last assigned; computeMaskedMeanVariance does not write them.
void KLTMaskPatch::getStoredMeanVariance(double& mean, double& variance) const {
  mean = storedMean;
  variance = storedVariance;
}

void KLTMaskPatch::drawMaskInto(ImageGREY& image, int32_t x0, int32_t y0) const {
  if (image.getPixelCount() == 0) return;
  const auto W = static_cast<int64_t>(image.getWidth()), H = static_cast<int64_t>(image.getHeight());
  PixelGREY* out = image.getPixels();
  for (int r = 0; r < getHeight(); ++r)
    for (int c = 0; c < getWidth(); ++c) {
      // Widened before adding, so that a large offset cannot overflow int.
      const int64_t x = int64_t(x0) + c, y = int64_t(y0) + r;
      if (x < 0 || y < 0 || x >= W || y >= H) continue;
      out[y * W + x].value = lowByte(mask[static_cast<std::size_t>(r) * getWidth() + c] * 255.0f);
    }
}

void KLTMaskPatch::drawPatchInto(ImageRGB& image, int32_t x0, int32_t y0) const {
  if (image.getPixelCount() == 0) return;
  const auto W = static_cast<int64_t>(image.getWidth());
  const auto end = static_cast<int64_t>(image.getPixelCount()) * 3;
  auto* bytes = reinterpret_cast<uint8_t*>(image.getPixels());
  const float* values = getPixels();
  for (int r = 0; r < getHeight(); ++r)
    for (int c = 0; c < getWidth(); ++c) {
      const int64_t index = ((int64_t(y0) + r) * W + int64_t(x0) + c) * 3;
      // Both index and end are multiples of 3, so an index below end leaves room for all three
      // channel bytes.
      if (index >= end) return;  // the rest lies past the image's data
      if (index < 0) continue;
      const uint8_t v = lowByte(values[static_cast<std::size_t>(r) * getWidth() + c]);
      bytes[index] = bytes[index + 1] = bytes[index + 2] = v;
    }
}

}  // namespace KRV
