#pragma once

// PosePlanarAction: both camera poses of a planar target from 2-D/3-D
// correspondences (the homography decomposition). Key 3 receives the second
// solution. Attribute "UseInliersOnly". Locks both results, then the
// correspondence container.

#include "Base/KRVExport.h"
#include "TrackingFramework/PoseCalculation/KRVExtrinsicAction.h"

namespace KRV {

class KW_EXPORT PosePlanarAction : public ExtrinsicAction {
 public:
  PosePlanarAction();
  ~PosePlanarAction() override;
  /// Creates the main output pose.
  bool init(const ActionScope& scope) override;
  /// False, with the main result marked invalid, for fewer than four
  /// correspondences or uncalibrated intrinsics.
  bool apply(const ActionScope& scope) override;

 private:
  bool useInliersOnly_ = false;
};

}  // namespace KRV
