#pragma once

// MarkerPoseRansacAction: one camera pose for a tracked object from its
// aligned markers. Every solution of every usable marker (state ALIGNED,
// BUNDLED or FIXED, and detected) is a hypothesis, scored by the linear
// reprojection error of all usable markers' correspondences; the hypothesis
// with the most consistent markers (then the lowest error) wins when it meets
// "MinNumberOfInliers" or "MinInlierRatio". The winner marks the markers'
// inlier flags, orders each consistent marker's solutions to agree with it
// and becomes the tracked object's pose. With one usable marker its first
// solution is taken and its second becomes the alternative pose.
//
// Keys: 0 tracked object (in), 1 intrinsics (in), 2 optional output pose.
// The search tries all 2n hypotheses over all n markers: O(n^2 c)
// projections for c correspondences per marker; "MaxNumberIters" is kept as
// an attribute but not read.

#include <cstdint>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT MarkerPoseRansacAction : public Action {
 public:
  MarkerPoseRansacAction();
  ~MarkerPoseRansacAction() override;

  bool init(const ActionScope& scope) override;
  /// True; throws InternalError when key 0 or key 1 holds nothing of its type.
  bool apply(const ActionScope& scope) override;

 private:
  bool verbose_ = false;
  uint32_t maxNumberIters_ = 30;
  double inlierErrorThres_ = 16.0;
  int32_t minNumberOfInliers_ = 2;
  double minInlierRatio_ = 0.51;
};

}  // namespace KRV
