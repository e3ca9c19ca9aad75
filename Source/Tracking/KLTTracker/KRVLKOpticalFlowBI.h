#pragma once

// Brightness-invariant translation tracker: position together with the gain
// (contrast) and bias (brightness) under which the image matches the
// template; params[0..3] = x, y, gain, bias.

#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "KLTTracker/KRVLKOpticalFlow.h"

namespace KRV {

class KW_EXPORT LKOpticalFlowBI : public LKOpticalFlowBase {
 public:
  LKOpticalFlowBI();
  LKOpticalFlowBI(uint32_t maxIterations, float convergenceThreshold);
  ~LKOpticalFlowBI() override;

  /// At most five levels.
  int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) override;
  /// At most `levelLimit` levels; `maxLevels` is not read. A level whose
  /// 4 × 4 normal matrix is singular fails with status 5 and restarts the
  /// estimate.
  int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params, uint8_t levelLimit);
  /// Over the pixels whose value in `mask` (one patch per template level, of
  /// the template's geometry) is 1, on levels lastLevel down to `minLevel`.
  /// On convergence `translationInverse` receives the inverse of the normal
  /// matrix's 2 × 2 translation block (row-major).
  int trackWithMask(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params,
                    KLTPatchPyramid& mask, uint8_t lastLevel, double* translationInverse, int minValidPixels);

  /// The inverse of the 4 × 4 normal matrix of (gx, gy, T, 1) over the
  /// patch's region; NaN entries when it is singular.
  static void computeInverseHessian(const KLTPatch& patch, double* inverse);
};

}  // namespace KRV
