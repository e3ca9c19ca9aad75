#pragma once

// LMOptimizerModelBase: a problem of the dense two-component
// Levenberg-Marquardt optimiser LMOptimizer<2u>. A model holds one parameter
// vector, the measurements (measDim values each) and one record of fixed
// data per measurement, and predicts a measurement from the parameters and a
// record. Subclasses override the prediction, its Jacobian and the parameter
// update; checkConsistency validates the sizes before a run.

#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT LMOptimizerModelBase {
 public:
  LMOptimizerModelBase();
  virtual ~LMOptimizerModelBase();

  /// Writes measDim predicted values; the base does nothing.
  virtual void predict(const double* params, const double* record, double* prediction);
  /// The prediction and its measDim x nDof Jacobian (row-major); false when
  /// the model computes them separately (the base).
  virtual bool predictWithJacobian(const double* params, const double* record, double* prediction,
                                   double* jacobian);
  virtual void computeJacobian(const double* params, const double* record, double* jacobian);
  /// Applies an update of nDof values to the parameters in place.
  virtual void updateParameters(const double* update, double* params);
  /// False, with a WARNING, when the vectors or dimensions do not fit.
  virtual bool checkConsistency();

  int nParams = 0;
  int nDof = 0;
  uint32_t measDim = 0;
  uint32_t recordSize = 0;
  uint32_t nMeas = 0;
  std::vector<double> params;
  std::vector<double> measurements;
  std::vector<double> records;
};

}  // namespace KRV
