#pragma once

// Lucas-Kanade tracking of a template patch under a plane-to-plane
// homography (eight parameters, h22 = 1), by inverse compositional
// Gauss-Newton steps over the template's cached 8 × 8 inverse Hessian.
//
// The homography maps the offset (u, v) of a patch pixel from the patch
// centre to pixel coordinates of the tracked image level; h02, h12 are the
// translation of the centre. Vector forms hold h00, h01, h02, h10, h11, h12,
// h20, h21 in entries 0..7, and gain and bias in entries 8 and 9 where a
// photometric correction is estimated.

#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "KLTTracker/KRVLKOpticalFlow.h"
#include "Math/OXMMatrixF.h"

namespace KRV {

class KW_EXPORT LKOpticalFlowProjective : public LKOpticalFlowBase {
 public:
  using Homography = OXM::Math::MatrixF<double, 3, 3>;

  LKOpticalFlowProjective();
  LKOpticalFlowProjective(uint32_t maxIterations, uint32_t maxLevels, float convergenceThreshold);
  ~LKOpticalFlowProjective() override;

  /// Template and image level 0 only, no photometric correction; params[0..7].
  int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) override;
  /// Coarse to fine, image level l against template level startLevel + l, the
  /// sample's gain and bias matched to the template's statistics at every
  /// iteration. `homography` (h22 included), `gain` and `bias` are written as
  /// the run goes on; status 2 when the residual rose.
  int trackNormalized(KLTPatchPyramid& templ, const ImagePyramid& images, Homography& homography, double& gain,
                      double& bias, int startLevel);
  /// The same on params[0..9]; all ten entries are written back whatever the
  /// status.
  int trackNormalized(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params,
                      int startLevel);
  /// Coarse to fine from template level 0 over the pixels whose warped
  /// position lies inside the image; params[0..9] are written back at the
  /// end of a run that does not end with status 4.
  int trackNormalizedMasked(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params);

  /// Level 0 only, forward additive steps on the homography entries through
  /// the template's `jacobian` and `normalMatrix` (computeProjectiveJacobian
  /// fills them); params[0..7]. Stops when the step is shorter than the
  /// threshold. Status 5 for a singular homography or normal matrix.
  int trackAdditive(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params);

  /// The inverse of Σ sᵀ·s over the patch's region, s the steepest-descent
  /// row (gx, gy, u·gx, v·gx, u·gy, v·gy, −u²·gx − u·v·gy, −u·v·gx − v²·gy);
  /// NaN entries when it is singular.
  static void computeInverseHessian(const KLTPatch& templatePatch, double* inverseHessian);
  /// The same over the pixels whose value in `validityPatch` is not −1.
  static void computeInverseHessianMasked(const KLTPatch& templatePatch, const KLTPatch& validityPatch,
                                          double* inverseHessian);

 private:
  enum class Form { Plain, Normalized, Masked };
  struct LevelResult {
    int status = LK_NOT_CONVERGED;
    bool endRun = false;  // the whole run stops with `status`
  };
  /// One level's iterations on H; `store`, when given, receives H after every
  /// step.
  LevelResult runLevel(KLTPatch& templ, const ImageGREY& image, double* H, double& gain, double& bias, Form form,
                       double* store);
};

namespace LKDetail {
/// H := H · ΔH(d)⁻¹ scaled to h22 = 1, with ΔH = [[1 + d2, d3, d0],
/// [d4, 1 + d5, d1], [d6, d7, 1]]. False, with H unchanged, when ΔH is
/// singular or the product cannot be scaled to a finite h22 = 1.
KW_EXPORT bool composeInverseIncrement(double* H, const double* d);
}  // namespace LKDetail

}  // namespace KRV
