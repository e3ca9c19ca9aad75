#pragma once

// Trackers of one KLT correspondence into the current frame: they build the
// Lucas-Kanade parameter vector (x, y, a11, a12, a21, a22, contrast,
// brightness) from the feature, run their Lucas-Kanade trackers on its
// template patches, write the result back and set its state.

#include <vector>

#include "Base/KRVExport.h"
#include "KLTTracker/KRVKLTCorrespondency.h"
#include "KLTTracker/KRVLKOpticalFlow.h"
#include "KLTTracker/KRVLKOpticalFlowAffine.h"

namespace KRV {

class ImagePyramid;

/// Follows the current template by translation; a result counts when it
/// converged with a root mean square difference below `maxResidual`.
class KW_EXPORT KLTTranslationTracker {
 public:
  explicit KLTTranslationTracker(double maxResidual);
  void trackCorrespondence(const ImagePyramid& images, KLTCorrespondency& correspondence);

  LKOpticalFlow translationTracker{8, 0.03f};
  double maxResidual;

 private:
  std::vector<double> params_;
};

/// Follows NEW and TRACKED features on their current template and
/// re-acquires the others on their initial template through their warp.
/// The tracked position is written whatever the outcome.
class KW_EXPORT KLTReacquiringTracker {
 public:
  KLTReacquiringTracker();
  void trackCorrespondence(const ImagePyramid& images, KLTCorrespondency& correspondence);

  LKOpticalFlow translationTracker{8, 0.03f};
  LKOpticalFlowAffineBI_Trans reacquireTracker{8, 1, 0.03f};

 private:
  std::vector<double> params_;
};

/// Follows or re-acquires the position first, then re-estimates warp and
/// photometry on the initial template; a result counts when it converged
/// with a residual below `maxResidual`.
class KW_EXPORT KLTAffineTracker {
 public:
  KLTAffineTracker(uint32_t affineIterations, double maxResidual);
  void trackCorrespondence(const ImagePyramid& images, KLTCorrespondency& correspondence);

  LKOpticalFlow translationTracker{8, 0.03f};
  LKOpticalFlowAffineBI affineTracker;
  LKOpticalFlowAffineBI_Trans reacquireTracker{8, 1, 0.03f};
  double maxResidual;

 private:
  std::vector<double> params_;
};

}  // namespace KRV
