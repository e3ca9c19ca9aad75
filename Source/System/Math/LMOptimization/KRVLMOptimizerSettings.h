#pragma once

// Settings of the SDK's Levenberg-Marquardt optimisers: iteration and damping
// rules, stop thresholds, the linear solver and the robust estimator. N is the
// component count of the residuals the estimator receives; the default record
// is for two-component residuals and converts to other counts.

#include <cstdint>

#include "Base/KRVExport.h"
#include "LMOptimization/KRVInversionMethod.h"
#include "LMOptimization/KRVMEstimatorSettings.h"

namespace KRV {

template <int N>
struct KW_EXPORT LMOptimizerSettingsT {
  /// Maximum number of iterations (trial steps).
  uint32_t maxLMIter = 60;
  /// Initial damping factor times the largest diagonal element of the normal
  /// matrix; 0 or below selects the line-search mode.
  double initDampFac = 1.0e-6;
  /// After a successful step the damping shrinks at most by this factor.
  double dampFacRatio = 3.0;
  /// Base of the damping increase after failed steps.
  double dampFacIncr = 2.0;
  /// Stop when the error change per valid measurement is smaller.
  double minErrDiff = 1.0e-9;
  /// Stop when the squared step is at most this ratio times the squared
  /// parameter norm.
  double minParameterUpdateRatio = 1.0e-20;
  InversionMethod inversionMethod;
  /// Consecutive failed steps tolerated.
  int32_t maxFailureCnt = 5;
  MEstimatorSettingsT<N> mEstimatorSettings;

  /// The defaults with maxFailureCnt 15, threshold 2.0, PSEUDOHUBERSYM and the
  /// exact Hessian.
  static LMOptimizerSettingsT makeRobust() {
    LMOptimizerSettingsT s;
    s.maxFailureCnt = 15;
    s.mEstimatorSettings.threshold = 2.0;
    s.mEstimatorSettings.useExactHessian = true;
    s.mEstimatorSettings.setEstimatorType(ROBUSTIFIER_PSEUDOHUBERSYM);
    return s;
  }
};

using LMOptimizerSettings = LMOptimizerSettingsT<2>;

/// The settings for residuals of M components: every field copied, the
/// estimator made anew for M components.
template <int M, int N>
LMOptimizerSettingsT<M> convertLMOptimizerSettings(const LMOptimizerSettingsT<N>& from) {
  LMOptimizerSettingsT<M> to;
  to.maxLMIter = from.maxLMIter;
  to.initDampFac = from.initDampFac;
  to.dampFacRatio = from.dampFacRatio;
  to.dampFacIncr = from.dampFacIncr;
  to.minErrDiff = from.minErrDiff;
  to.minParameterUpdateRatio = from.minParameterUpdateRatio;
  to.inversionMethod = from.inversionMethod;
  to.maxFailureCnt = from.maxFailureCnt;
  to.mEstimatorSettings = convertMEstimatorSettings<M>(from.mEstimatorSettings);
  return to;
}

}  // namespace KRV
