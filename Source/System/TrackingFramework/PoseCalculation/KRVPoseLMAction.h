#pragma once

// PoseLMAction: refines a camera pose (key 3, "InputPose") by minimising the
// robust reprojection error of the 2-D/3-D correspondences with the
// Levenberg-Marquardt optimiser, writes the refined pose (key 2), then
// re-tags every correspondence as inlier or outlier by its reprojection error
// and reports "MeanReprojectionError" and "PercentageInliers". The pose is
// marked invalid when the optimiser did not converge, when too few
// correspondences are inliers, or when the refinement failed.
// Takes no locks; it rewrites the correspondences of the shared container.

#include <memory>
#include <string>

#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"
#include "LMOptimization/KRVLMOptimizer.h"
#include "TrackingFramework/PoseCalculation/KRVExtrinsicAction.h"
#include "TrackingFramework/PoseCalculation/KRVLMOMPoseFrom2DPoints.h"

namespace KRV {

class KW_EXPORT PoseLMAction : public ExtrinsicAction {
 public:
  PoseLMAction();
  ~PoseLMAction() override;

  /// Writes nothing.
  void write(XMLSupport& xml) const override;
  /// Accepts "RobustifierType" given as a number (deprecated).
  void read(XMLSupport& xml) override;

  bool init(const ActionScope& scope) override;
  /// Always true.
  bool apply(const ActionScope& scope) override;

  /// The stop reason's name of the optimiser.
  static std::string stopReasonName(const LMOptimizer<2u>& optimizer);

 private:
  uint32_t maxLMIter_ = 15;
  double initDampFac_ = 1e-6;
  double minErrDiff_ = 1e-9;
  double minParameterUpdateRatio_ = 1e-20;
  bool useCholeskyInversion_ = true;
  double robustifierThres_ = 2.0;
  Enum robustifierType_;
  uint32_t maxFailureCnt_ = 3;
  double meanReprojectionError_ = -1.0;
  uint32_t minNumOfCorrespondences_ = 8;
  bool calculateCovariance_ = true;
  bool calculateCovarianceFromPoints_ = true;
  float percentageInliers_ = 0.5f;
  bool verbose_ = false;
  bool experimentalIterMethod_ = true;
  double outlierThres_ = 1.0;
  bool tagOutliers_ = true;
  bool useOnlyInliers_ = true;
  double minInlierRatio_ = 0.0;

  /// The container of the last apply.
  std::shared_ptr<HomgPointsCovCorrespondencyContainer> container_;
};

}  // namespace KRV
