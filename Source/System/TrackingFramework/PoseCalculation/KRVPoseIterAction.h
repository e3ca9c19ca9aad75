#pragma once

// PoseIterAction: the camera pose from 2-D/3-D correspondences of points in
// general (non-planar) position, without an initial guess, by the
// scaled-orthographic iteration (DeMenthon and Davis, "Model-based object
// pose in 25 lines of code", 1995). Attribute "UseInliersOnly".
// Locks the correspondence container while it solves.

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"
#include "TrackingFramework/PoseCalculation/KRVExtrinsicAction.h"

namespace KRV {

class KW_EXPORT PoseIterAction : public ExtrinsicAction {
 public:
  PoseIterAction();
  ~PoseIterAction() override;
  /// Creates the output pose.
  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;

  /// Throws RuntimeException for fewer than 4 correspondences or uncalibrated
  /// intrinsics, and when an iteration finds no rotation rows. Fewer than 4
  /// correspondences left by the inlier filter give the identity marked invalid.
  static EuclideanTransform solve(const HomgPointsCovCorrespondencyContainer& container,
                                  const IntrinsicData& intrinsics, bool useInliersOnly);

 private:
  bool useInliersOnly_ = false;
};

}  // namespace KRV
