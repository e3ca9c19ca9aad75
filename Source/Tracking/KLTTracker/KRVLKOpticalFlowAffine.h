#pragma once

// Lucas-Kanade trackers that look at the image through an affine warp.

#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "KLTTracker/KRVLKOpticalFlow.h"

namespace KRV {

/// Estimates the position alone, seeing the template through the fixed
/// matrix, contrast and brightness of params[2..7]; writes params[0..1].
/// A small matrix (scale below 0.8) is doubled and matched against a finer
/// template level; scaleLevelOffset holds the number of doublings.
class KW_EXPORT LKOpticalFlowAffineBI_Trans : public LKOpticalFlowBase {
 public:
  LKOpticalFlowAffineBI_Trans();
  LKOpticalFlowAffineBI_Trans(uint32_t maxIterations, uint32_t maxLevels, float convergenceThreshold);
  ~LKOpticalFlowAffineBI_Trans() override;

  /// Pixels whose warped position lies outside the image are left out.
  int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) override;
  /// Needs the whole warped window inside the image at every iteration.
  int trackInsideImage(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params);

 private:
  int run(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params, bool insideImage);
};

/// Estimates position and affine matrix (params[0..5]) by inverse
/// compositional Gauss-Newton steps with the template's cached 6 × 6 inverse
/// Hessian; pixels whose warped position lies outside the image are left out.
class KW_EXPORT LKOpticalFlowAffine : public LKOpticalFlowBase {
 public:
  LKOpticalFlowAffine();
  LKOpticalFlowAffine(uint32_t maxIterations, uint32_t maxLevels, float convergenceThreshold);
  ~LKOpticalFlowAffine() override;

  int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) override;

  /// The inverse of Σ J Jᵀ with J = (gx, gy, u·gx, v·gx, u·gy, v·gy) over the
  /// patch's region; NaN entries when it is singular.
  static void computeInverseHessian(const KLTPatch& patch, double* inverse);
  /// out = in⁻¹ for row-major 6 × 6 arrays; false for a singular matrix.
  static bool invertMatrix6(double* out, const double* in);
};

/// Estimates position, affine matrix, contrast and brightness (params[0..7])
/// by inverse compositional Gauss-Newton steps with the template's cached
/// 8 × 8 inverse Hessian. The residual of the last iteration stays in
/// `residual`.
class KW_EXPORT LKOpticalFlowAffineBI : public LKOpticalFlowBase {
 public:
  LKOpticalFlowAffineBI();
  LKOpticalFlowAffineBI(uint32_t maxIterations, uint32_t maxLevels, float convergenceThreshold);
  ~LKOpticalFlowAffineBI() override;

  /// track with adaptScale true.
  int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) override;
  /// With adaptScale false the warp-scale test and the level offset are skipped.
  int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params, bool adaptScale);
  /// Position and matrix by the six-parameter steps, with contrast and
  /// brightness matched to the template's statistics at every iteration.
  int trackNormalized(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params);

  /// The inverse of Σ J Jᵀ with J = (gx, gy, u·gx, v·gx, u·gy, v·gy, T, 1)
  /// over the patch's region; NaN entries when it is singular.
  static void computeInverseHessian(const KLTPatch& patch, double* inverse);
};

namespace LKDetail {
/// Doubles A (four entries) while its scale sqrt(det A) is below 0.8 and
/// returns the number of doublings; −1 when det A is not positive or the
/// scale exceeds 10000.
int adaptWarpScale(double* A);
/// A := A · (I − D)⁻¹ for D = [[d2, d3], [d4, d5]] (the zero matrix when
/// I − D is singular).
void composeAffineIncrement(double* A, double d2, double d3, double d4, double d5);
/// The shear test: (a11·a12 + a21·a22)² > (a11² + a21²)².
bool shearTooLarge(const double* A);
}  // namespace LKDetail

}  // namespace KRV
