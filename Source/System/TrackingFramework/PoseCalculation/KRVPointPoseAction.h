#pragma once

// PointPoseAction: the camera pose from 2-D/3-D correspondences, by the
// planar solver when the model points lie (nearly) on a plane and by the
// iterative solver otherwise. The choice compares "PlanarityThreshold" with
// the ratio of the two smallest singular values of the model points taken
// relative to the first one. Attribute "UseInliersOnly" selects the inliers.
// Locks the result, then the correspondence container.

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"
#include "TrackingFramework/PoseCalculation/KRVExtrinsicAction.h"

namespace KRV {

class KW_EXPORT PointPoseAction : public ExtrinsicAction {
 public:
  PointPoseAction();
  ~PointPoseAction() override;
  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;

  /// Fewer than 4 correspondences give the identity marked invalid;
  /// uncalibrated intrinsics throw RuntimeException
  /// "PointPoseAction::apply() intrinsic params not calibrated.".
  static EuclideanTransform computePose(const HomgPointsCovCorrespondencyContainer& container,
                                        const IntrinsicData& intrinsics, bool useInliersOnly,
                                        double planarityThreshold);

 private:
  bool useInliersOnly_ = false;
  double planarityThreshold_ = 0.018;
};

}  // namespace KRV
