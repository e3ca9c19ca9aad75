/*
 * Keeps a running template of a feature patch with per-pixel statistics, and derives from it a
 * cached inverse normal matrix and an error measure. addObservation updates the intensities and
 * variances; computeWeights rates the pixels of one comparison, and accumulateWeights then folds
 * those ratings into the mean weights, so it has to run second. The mean weights choose the pixels
 * of the normal matrix and scale the error. Changes only mark the inverse stale, and
 * getInverseNormalMatrix recomputes it on demand.
 */
#include "DOTTracker/KRVAdaptivePatch.h"

#include <limits>
#include <stdexcept>

#include "Math/KRVSmallInverses.h"

namespace KRV {

AdaptivePatch::AdaptivePatch(uint32_t halfWidth, uint32_t halfHeight) : KLTPatch(halfWidth, halfHeight) {
  fitStatistics();
}

AdaptivePatch::~AdaptivePatch() = default;

std::size_t AdaptivePatch::pixelCount() const {
  return static_cast<std::size_t>(getWidth()) * static_cast<std::size_t>(getHeight());
}

void AdaptivePatch::fitStatistics() {
  const std::size_t n = pixelCount();
  // The length of variance_ stands for all six vectors, which are always resized together.
  if (variance_.size() == n) return;
  variance_.assign(n, 0.0f);
  weight_.assign(n, 0.0f);
  meanWeight_.assign(n, 0.0f);
  mask_.assign(n, 0.0f);
  observationCount_.assign(n, 0);
  weightCount_.assign(n, 0);
}

void AdaptivePatch::requireSameSize(const KLTPatch& other) const {
  // Both sides are compared, not the pixel count: 3 x 5 and 5 x 3 hold equally many pixels but lay
  // them out differently.
  if (other.getWidth() != getWidth() || other.getHeight() != getHeight())
    throw std::invalid_argument("AdaptivePatch: the other patch has another size");
}

// For changes that touch the intensities: gradients derive from them, as does the normal matrix.
// accumulateWeights leaves the intensities alone and sets only the flag.
void AdaptivePatch::markStatisticsChanged() {
  markGradientsInvalid();
  invalidateCache();
  normalMatrixStale_ = true;
}

void AdaptivePatch::addObservation(const KLTPatch& other) {
  fitStatistics();
  requireSameSize(other);
  float* mean = getPixels();
  const float* observed = other.getPixels();
  for (std::size_t i = 0; i < pixelCount(); ++i) {
    const float v = observed[i];
    // Written as a negation so that NaN is skipped along with negative values.
    if (!(v >= 0.0f)) continue;
    const int32_t n = observationCount_[i] + 1;
    const float w = 1.0f / static_cast<float>(n);
    // The first observation has w = 1 and replaces whatever was there; after 100, a second value
    // of 110 gives 105.
    mean[i] = v * w + mean[i] * (1.0f - w);
    const float d = v - mean[i];
    variance_[i] = w * d * d + (1.0f - w) * variance_[i];
    observationCount_[i] = n;
  }
  allocateGradients();
  markStatisticsChanged();
}

void AdaptivePatch::computeWeights(const KLTPatch& other) {
  fitStatistics();
  requireSameSize(other);
  const float* a = getPixels();
  const float* b = other.getPixels();
  for (std::size_t i = 0; i < pixelCount(); ++i) {
    if (!(a[i] >= 0.0f && b[i] >= 0.0f)) continue;
    const float d = (a[i] - b[i]) / kWeightScale;
    const float s = 1.0f + d * d;
    // A difference of 50 gives s = 2 and weight 1/4; a difference of 100 gives s = 5 and weight
    // 1/25, so outliers fade quickly.
    weight_[i] = 1.0f / (s * s);
  }
}

void AdaptivePatch::accumulateWeights(float varianceThreshold) {
  fitStatistics();
  bool selectionChanged = false;
  for (std::size_t i = 0; i < pixelCount(); ++i) {
    const int32_t n = weightCount_[i];
    const bool wasUsed = meanWeight_[i] != 0.0f;
    // With a count of zero the old mean drops out, so the 1 set by resetStatistics does not bias
    // later means.
    meanWeight_[i] = (static_cast<float>(n) * meanWeight_[i] + weight_[i]) / static_cast<float>(n + 1);
    weightCount_[i] = n + 1;
    mask_[i] = variance_[i] < varianceThreshold ? 1.0f : 0.0f;
    selectionChanged |= wasUsed != (meanWeight_[i] != 0.0f);
  }
  // The normal matrix sums over the pixels of non-zero mean weight; only a
  // change of that set makes the cached inverse stale.
  if (selectionChanged) normalMatrixStale_ = true;
}

void AdaptivePatch::resetStatistics() {
  // Needed first because mask_ is not refilled below and gets its size only here.
  fitStatistics();
  variance_.assign(pixelCount(), kInitialVariance);
  weight_.assign(pixelCount(), 1.0f);
  meanWeight_.assign(pixelCount(), 1.0f);
  observationCount_.assign(pixelCount(), 0);
  weightCount_.assign(pixelCount(), 0);
  markStatisticsChanged();
}

AdaptivePatch::Matrix8 AdaptivePatch::computeNormalMatrix() {
  fitStatistics();
  Matrix8 normal{};
  if (regionX1 <= regionX0 || regionY1 <= regionY0) return normal;
  updateGradients();
  const float* intensity = getPixels();
  const float* gx = getGradX();
  const float* gy = getGradY();
  const int width = getWidth();
  for (int row = regionY0; row < regionY1; ++row) {
    for (int col = regionX0; col < regionX1; ++col) {
      const std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + col;
      // The mean weight only selects pixels; it does not scale their contribution.
      if (meanWeight_[i] == 0.0f) continue;
      const double x = col - getHalfLeft(), y = row - getHalfUp();
      const double jx = gx[i], jy = gy[i];
      const double J[8] = {jx, jy, x * jx, y * jx, x * jy, y * jy, intensity[i], 1.0};
      // Each pixel adds a matrix of rank one, so fewer than eight selected pixels always leave the
      // sum singular.
      for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) normal[r * 8 + c] += J[r] * J[c];
    }
  }
  return normal;
}

const AdaptivePatch::Matrix8& AdaptivePatch::getInverseNormalMatrix() {
  if (normalMatrixStale_) {
    const Matrix8 normal = computeNormalMatrix();
    Matrix8 inverse;
    inverseValid_ = MatrixFunctions::invert8x8(inverse.data(), normal.data());
    // A failed inversion leaves no partial result behind: callers see zeros.
    inverseNormalMatrix_ = inverseValid_ ? inverse : Matrix8{};
    // Cleared after a failure too, so a singular matrix is not inverted again until something
    // marks it stale.
    normalMatrixStale_ = false;
  }
  return inverseNormalMatrix_;
}

double AdaptivePatch::computeError(const KLTPatch& other) const {
  requireSameSize(other);
  // This const method cannot resize the statistics, so it reports NaN when they do not fit the
  // patch.
  if (meanWeight_.size() != pixelCount()) return std::numeric_limits<double>::quiet_NaN();
  const float* a = getPixels();
  const float* b = other.getPixels();
  double weighted = 0.0, weightSum = 0.0;
  for (int row = regionY0; row < regionY1; ++row) {
    for (int col = regionX0; col < regionX1; ++col) {
      const std::size_t i = static_cast<std::size_t>(row) * static_cast<std::size_t>(getWidth()) + col;
      if (!(a[i] >= 0.0f && b[i] >= 0.0f)) continue;
      const double w = meanWeight_[i];
      // The weight is squared with the difference but summed plainly: weights 1 and 0.5 with
      // differences 2 and 4 give (4 + 4) / 1.5, about 5.33.
      const double e = w * (double(a[i]) - double(b[i]));
      weighted += e * e;
      weightSum += w;
    }
  }
  return weighted / weightSum;  // 0 / 0 without a common pixel
}

}  // namespace KRV
