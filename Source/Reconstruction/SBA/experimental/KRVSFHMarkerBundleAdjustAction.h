#pragma once

// SFHMarkerBundleAdjustAction: refines the square markers of the frame
// history under key 0 ("FrameHistory") by sparse bundle adjustment at every
// apply, working from the newest frame of camera 0.
//
// Modes (SingleMarkerAdjustment, ExtrOnly):
// - (on, on): each ALIGNED marker of the newest frame in turn, rigid,
//   against the BUNDLED and FIXED markers seen with it; adjusted markers
//   become BUNDLED and anchor the later ones;
// - (off, on): every marker and frame camera, rigid markers;
// - (any, off): every marker and frame camera, markers with scale.
// Results are written back only when the optimiser converged (status 1, 2
// or 3). The whole-history modes then store each marker's RMS reprojection
// error in the newest frame. An invalid newest frame is removed. apply
// returns true on every path.

#include <string>

#include "Actions/KRVAction.h"
#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"
#include "LMOptimization/KRVInversionMethod.h"
#include "SBA/KRVSparseLMOptimizer.h"
#include "experimental/KRVSLMOMBundleAdjustment.h"
#include "experimental/KRVSLMOMMarkerBA.h"
#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"

namespace KRV {

class SparseFrameHistory;

class KW_EXPORT SFHMarkerBundleAdjustAction : public Action {
 public:
  SFHMarkerBundleAdjustAction();
  ~SFHMarkerBundleAdjustAction() override;

  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;
  void write(XMLSupport& xml) const override;
  /// Reads a deprecated numeric LMRobustifierType when the attribute
  /// reader left it without a valid entry.
  void read(XMLSupport& xml) override;

  /// The optimiser of the last run (its status and error stay until the next).
  const SparseLMOptimizer& getOptimizer() const { return optimizer_; }

 private:
  void configureOptimizer();
  void adjustSingleMarkers(SFHContainerItem<SFHFrame> frame);
  void adjustWholeHistory(const std::shared_ptr<SparseFrameHistory>& history);
  void storeReprojectionErrors(SFHContainerItem<SFHFrame> frame);

  int32_t maxLMIter_ = 60;
  double initDampFac_ = 1e-6;
  double dampFacRatio_ = 3.0;
  double dampFacIncr_ = 2.0;
  double minErrDiff_ = 1e-9;
  double minParameterUpdateRatio_ = 1e-20;
  Enum robustifierType_;
  double robustifierThres_ = 2.0;
  bool robustifierUseHessian_ = false;
  int32_t maxFailureCnt_ = 15;
  bool optimizeInBackground_ = false;
  bool useSparseMult_ = true;
  bool updateBAResult_ = true;
  std::string path4MatlabOutput_;
  bool extrOnly_ = true;
  bool singleMarkerAdjustment_ = true;
  bool ignoreOutliers_ = true;
  bool verbose_ = false;
  bool useOptimizerModel_ = true;
  InversionMethod inversionMethod_;

  SLMOMMarkerBA scaleModel_;
  SLMOMMarkerBAExtrOnly rigidModel_;
  SLMOMBundleAdjustment sfmModel_;
  SparseLMOptimizer optimizer_;
};

}  // namespace KRV
