#pragma once

// LMOMPoseFrom2DPoints: the reprojection model of the Levenberg-Marquardt
// pose refinement. Parameters: the pose's rotation matrix row by row and its
// translation (12 values); update (w, d): R <- Rot(w) R, t <- t + d.
// Measurements: image points in pixels; records: model points (x, y, z).
// Projection u = (fx x + cx z) / z, v = (fy y + cy z) / z of R p + t (the
// skew is kept but not used).

#include <memory>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "LMOptimization/KRVLMOptimizerModelBase.h"
#include "Math/KRVEuclideanTransform.h"
#include "TrackingFramework/PoseCalculation/KRVExtrinsicAction.h"

namespace KRV {

class KW_EXPORT LMOMPoseFrom2DPoints : public LMOptimizerModelBase {
 public:
  LMOMPoseFrom2DPoints();
  ~LMOMPoseFrom2DPoints() override;

  /// Fills parameters, intrinsics and the (inlier) correspondences, each
  /// point divided by its w when w is not 1.
  void setData(const std::shared_ptr<HomgPointsCovCorrespondencyContainer>& container, const EuclideanTransform& pose,
               const IntrinsicData& intrinsics, bool useOnlyInliers);

  void predict(const double* params, const double* point, double* prediction) override;
  void computeJacobian(const double* params, const double* point, double* jacobian) override;
  void updateParameters(const double* update, double* params) override;

  uint32_t count = 0;
  double fx = 0.0, skew = 0.0, cx = 0.0, fy = 0.0, cy = 0.0;
};

}  // namespace KRV
