#pragma once

// Pyramidal Lucas-Kanade trackers. A tracker aligns a feature's template
// patch pyramid with the current frame's image pyramid by Gauss-Newton
// iterations from the coarsest level to `minLevel`, reading the start
// estimate from the parameter vector and writing the refined one back.
//
// Status numbers, the same for every tracker:
//   0 nothing converged and nothing failed, 1 converged, 2 residual grew,
//   3 nothing could be sampled, 4 patch outside the image or photometric
//   update out of range, 5 singular matrix, 6 unusable warp.

#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "KLTTracker/KRVKLTPatch.h"
#include "KLTTracker/KRVKLTPatchPyramid.h"

namespace KRV {

class ImagePyramid;

enum LKStatus : int {
  LK_NOT_CONVERGED = 0,
  LK_CONVERGED = 1,
  LK_RESIDUAL_GREW = 2,
  LK_NOT_SAMPLED = 3,
  LK_OUTSIDE = 4,
  LK_SINGULAR = 5,
  LK_BAD_WARP = 6,
};

class KW_EXPORT LKOpticalFlowBase {
 public:
  LKOpticalFlowBase();
  LKOpticalFlowBase(uint32_t maxIterations, uint32_t maxLevels, uint8_t minLevel, float convergenceThreshold);
  virtual ~LKOpticalFlowBase();

  virtual int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) = 0;
  /// Cuts a template pyramid of the given half sizes from `templateImages` at
  /// params[0..1] and tracks it into `images`; 4 when the start window lies
  /// wholly outside the template image.
  int trackFromImages(const ImagePyramid& templateImages, const ImagePyramid& images, std::vector<double>& params,
                      int winSizeX, int winSizeY);

  float convergenceThreshold = 0.03f;
  uint32_t maxIterations = 20;
  uint32_t scaleLevelOffset = 0;
  double residual = 0.0;
  uint32_t iteration = 0;
  uint32_t maxLevels = 100;
  uint8_t minLevel = 0;
  KLTPatch workPatch{10, 10};
};

/// Translation tracker: reads and writes params[0..1] (x, y of the centre).
class KW_EXPORT LKOpticalFlow : public LKOpticalFlowBase {
 public:
  LKOpticalFlow();
  LKOpticalFlow(uint32_t maxIterations, float convergenceThreshold);
  ~LKOpticalFlow() override;

  /// Single precision; the 2×2 matrix is rebuilt only when the common
  /// region of template and sample changes.
  int track(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params) override;
  /// Double precision, with the sample's brightness and contrast matched to
  /// the template's at the first iteration of every level.
  int trackNormalized(KLTPatchPyramid& templ, const ImagePyramid& images, std::vector<double>& params);
};

namespace LKDetail {
/// True when the window of `patch` centred at floor(x), floor(y) has no
/// pixel inside a W × H image (also for positions that are not finite).
bool windowOutside(const KLTPatch& patch, double x, double y, int64_t width, int64_t height);
}  // namespace LKDetail

}  // namespace KRV
