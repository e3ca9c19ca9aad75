#include "EdgeAndDepthTracking/KRVTrackingConfiguration.h"

namespace KRV::EdgeAndDepthTracking {

LMOptimizerSettingsT<1> makeDepthOptimizerSettings() {
  LMOptimizerSettingsT<1> s;
  s.maxLMIter = 30;
  s.minErrDiff = 4e-5;
  s.maxFailureCnt = 15;
  s.mEstimatorSettings.threshold = 0.8;
  // Reweighted steps: the loss's own second derivative turns negative for
  // residuals beyond 0.8 / sqrt(3) model units, so a start a few millimetres
  // off the surface (the prediction on a moving object) would not move.
  s.mEstimatorSettings.estimationMode.set(ESTIMATION_REWEIGHTED);
  s.mEstimatorSettings.setEstimatorType(ROBUSTIFIER_GEMANMCCLURE);
  return s;
}

LMOptimizerSettingsT<1> makeEdgeOptimizerSettings() {
  LMOptimizerSettingsT<1> s;
  s.maxLMIter = 30;
  s.initDampFac = 4e-6;
  s.minErrDiff = 4e-5;
  s.maxFailureCnt = 15;
  s.mEstimatorSettings.threshold = 2.5;
  s.mEstimatorSettings.parameterMode.set(PARAMETER_ADAPTIVEMEDIAN);
  s.mEstimatorSettings.setUseExactHessian(true);
  // The new estimator object receives the flag.
  s.mEstimatorSettings.setEstimatorType(ROBUSTIFIER_GEMANMCCLURE);
  return s;
}

}  // namespace KRV::EdgeAndDepthTracking
