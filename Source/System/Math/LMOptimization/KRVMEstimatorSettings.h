#pragma once

// The robust-estimator part of optimiser settings: the threshold handed to
// every estimator operation, the estimation mode (analytic derivatives or
// iteratively reweighted least squares), the threshold mode and the estimator
// itself, which the settings own. N is the estimator's component count; the
// default record is for two-component residuals.

#include <cstdint>
#include <memory>

#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"
#include "LMOptimization/KRVMEstimator.h"

namespace KRV {

/// Ids of the estimation mode: 0 "ANALYTIC", 1 "REWEIGHTED".
enum EstimationMode : int32_t { ESTIMATION_ANALYTIC = 0, ESTIMATION_REWEIGHTED = 1 };
/// Ids of the threshold mode: 0 "FIXED", 1 "ADAPTIVE" (mean absolute error),
/// 2 "ADAPTIVEMEDIAN" (median error).
enum EstimatorParameterMode : int32_t { PARAMETER_FIXED = 0, PARAMETER_ADAPTIVE = 1, PARAMETER_ADAPTIVEMEDIAN = 2 };

/// Fills an enumeration with the twelve robustifier type ids and selects 0.
KW_EXPORT void createRobustifierEnum(Enum& e);
/// 0 "ANALYTIC", 1 "REWEIGHTED"; selects 0.
KW_EXPORT void createEstimationModeEnum(Enum& e);
/// 0 "FIXED", 1 "ADAPTIVE", 2 "ADAPTIVEMEDIAN"; selects 0.
KW_EXPORT void createEstimatorParameterModeEnum(Enum& e);

template <int N>
class KW_EXPORT MEstimatorSettingsT {
 public:
  /// threshold 3.0, ANALYTIC, FIXED, least squares, useExactHessian false.
  MEstimatorSettingsT();
  /// Copies the fields and makes a fresh estimator of the same type.
  MEstimatorSettingsT(const MEstimatorSettingsT& other);
  MEstimatorSettingsT& operator=(const MEstimatorSettingsT& other);
  ~MEstimatorSettingsT();

  /// Selects the type id, makes the estimator of the selected id (replacing
  /// the old one; an id outside the table selects -1, which gives least
  /// squares) and copies useExactHessian into it.
  void setEstimatorType(int32_t typeId);
  /// Sets useExactHessian here and in the estimator.
  void setUseExactHessian(bool exact);
  MEstimator<N>& getEstimator() const { return *estimator; }
  /// Makes the estimator of the selected type id anew.
  void makeEstimator();

  double threshold = 3.0;
  Enum estimationMode;
  Enum parameterMode;
  Enum estimatorType;
  std::unique_ptr<MEstimator<N>> estimator;
  bool useExactHessian = false;
};

/// The default record, over two-component estimators.
using MEstimatorSettings = MEstimatorSettingsT<2>;

/// The record for another component count: the fields copied, the estimator
/// made anew for the selected type id (an id without an M-component class
/// gives least squares, with a warning for M = 1).
template <int M, int N>
MEstimatorSettingsT<M> convertMEstimatorSettings(const MEstimatorSettingsT<N>& from) {
  MEstimatorSettingsT<M> to;
  to.threshold = from.threshold;
  to.estimationMode.set(from.estimationMode.getId());
  to.parameterMode.set(from.parameterMode.getId());
  to.useExactHessian = from.useExactHessian;
  to.estimatorType = from.estimatorType;
  to.makeEstimator();
  return to;
}

extern template class MEstimatorSettingsT<1>;
extern template class MEstimatorSettingsT<2>;
extern template class MEstimatorSettingsT<3>;

}  // namespace KRV
