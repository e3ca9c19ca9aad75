#pragma once

// A KLT feature patch whose template follows the observations of its
// feature: the patch's intensities are the running mean of the patches it was
// matched against, with a running variance per pixel, robust per-pixel
// weights from the last comparison and their running mean, and a mask of the
// pixels whose variance stays low. The Lucas-Kanade step of the feature
// tracker uses the cached inverse of the 8-parameter normal matrix (affine
// warp plus contrast and brightness) over the patch's usable pixels.
// Negative intensities mark pixels outside the image and take no part.

#include <array>
#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "KLTTracker/KRVKLTPatch.h"

namespace KRV {

class KW_EXPORT AdaptivePatch : public KLTPatch {
 public:
  using Matrix8 = std::array<double, 64>;  // row-major

  /// Running variance and weights after resetStatistics.
  static constexpr float kInitialVariance = 10000.0f;
  /// Intensity difference at which a pixel's weight drops to 1/4.
  static constexpr float kWeightScale = 50.0f;

  /// The statistics start at zero (meanWeight 0 excludes every pixel from
  /// the normal matrix) until resetStatistics.
  AdaptivePatch(uint32_t halfWidth, uint32_t halfHeight);
  ~AdaptivePatch() override;

  /// Folds the other patch's intensities into the running mean (this patch's
  /// intensities) and variance, pixel by pixel where the other patch has one.
  /// Throws std::invalid_argument for a patch of another size.
  void addObservation(const KLTPatch& other);
  /// weight = 1 / (1 + ((a − b) / 50)²)² where both patches have an
  /// intensity; other pixels keep their weight.
  void computeWeights(const KLTPatch& other);
  /// Folds the weights into their running mean; the mask marks the pixels
  /// whose variance is below the threshold.
  void accumulateWeights(float varianceThreshold);
  /// Variance 10000, weights 1, no observations.
  void resetStatistics();

  /// The normal matrix Σ JᵀJ over the region's pixels of non-zero mean
  /// weight, J = (gx, gy, x·gx, y·gx, x·gy, y·gy, I, 1) with x, y the offset
  /// from the centre; zero for a region without such pixels.
  Matrix8 computeNormalMatrix();
  /// The inverse of the normal matrix, recomputed only after the statistics
  /// changed. A singular matrix gives zeros; hasInverseNormalMatrix tells.
  const Matrix8& getInverseNormalMatrix();
  /// False when the last inversion failed.
  bool hasInverseNormalMatrix() const { return inverseValid_; }

  /// Σ (w·(a − b))² / Σ w over the region's pixels where both patches have
  /// an intensity, w the mean weight; NaN when they have none in common.
  /// Throws std::invalid_argument for a patch of another size.
  double computeError(const KLTPatch& other) const;

  const std::vector<float>& getVariance() const { return variance_; }
  const std::vector<float>& getWeight() const { return weight_; }
  const std::vector<float>& getMeanWeight() const { return meanWeight_; }
  const std::vector<float>& getMask() const { return mask_; }
  const std::vector<int32_t>& getObservationCount() const { return observationCount_; }
  const std::vector<int32_t>& getWeightCount() const { return weightCount_; }

 private:
  std::size_t pixelCount() const;
  /// Sizes the statistics to the current patch (zeros for a changed size),
  /// so that a resize of the patch never leaves them behind.
  void fitStatistics();
  void requireSameSize(const KLTPatch& other) const;
  void markStatisticsChanged();

  std::vector<float> variance_;
  std::vector<float> weight_;
  std::vector<float> meanWeight_;
  std::vector<float> mask_;
  std::vector<int32_t> observationCount_;
  std::vector<int32_t> weightCount_;
  Matrix8 inverseNormalMatrix_{};
  bool normalMatrixStale_ = false;
  bool inverseValid_ = true;
};

}  // namespace KRV
