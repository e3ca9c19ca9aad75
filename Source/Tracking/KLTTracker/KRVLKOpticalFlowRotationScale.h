#pragma once

// Lucas-Kanade trackers that estimate a rotation of the feature's affine
// matrix together with gain and bias (params[0..7] = x, y, a11, a12, a21,
// a22, gain, bias), or one scale per image axis (params[0..3] = x, y, sx, sy).
// Both take their inverse normal matrix from the template patch's cache.

#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "KLTTracker/KRVLKOpticalFlow.h"

namespace KRV {

class KW_EXPORT LKOpticalFlowRotBI : public LKOpticalFlowBase {
 public:
  LKOpticalFlowRotBI();
  LKOpticalFlowRotBI(uint32_t maxIterations, uint32_t maxLevels, float convergenceThreshold);
  ~LKOpticalFlowRotBI() override;

  /// track with adaptScale true.
  int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) override;
  /// With adaptScale false the warp-scale test and the level offset are
  /// skipped. The rotation only turns the matrix; its scale and shear stay.
  int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params, bool adaptScale);

  /// The inverse of the 5 × 5 normal matrix of (gx, gy, c·gy − r·gx, T, 1),
  /// c and r counted from the patch's first pixel; NaN entries when singular.
  static void computeInverseHessian(const KLTPatch& patch, double* inverse);
  /// out = in⁻¹ for row-major 5 × 5 arrays; false for a singular matrix.
  static bool invertMatrix5(double* out, const double* in);
};

class KW_EXPORT LKOpticalFlowScale : public LKOpticalFlowBase {
 public:
  LKOpticalFlowScale();
  LKOpticalFlowScale(uint32_t maxIterations, uint32_t maxLevels, float convergenceThreshold);
  ~LKOpticalFlowScale() override;

  /// track with adaptScale true.
  int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) override;
  /// Pixels whose position lies outside the image are left out. The position
  /// is written in level-0 coordinates whatever `minLevel` is.
  int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params, bool adaptScale);

  /// The inverse of the 4 × 4 normal matrix of (gx, gy, c·gx, r·gy) over the
  /// patch's region; NaN entries when singular.
  static void computeInverseHessian(const KLTPatch& patch, double* inverse);
  /// The same leaving out the pixels whose value in `validity` is −1.
  static void computeInverseHessian(const KLTPatch& patch, const KLTPatch& validity, double* inverse);
};

}  // namespace KRV
