#pragma once

// LMOptimizer<2u>: a small dense Levenberg-Marquardt optimiser for models
// with two-component measurements (pixel positions). It minimises the sum of
// a robust loss of the residuals (measurement minus prediction) with robust
// Gauss-Newton normal equations and Marquardt damping; the damped system is
// inverted with LAPACK (Cholesky, LU as the fallback). The caller sets the
// settings field by field, attaches a model (not owned) and runs LMOptimize.
//
// Status values: 0 UNKNOWN, 1 MAXITER_REACHED, 2 ERROR_SMALL, 3 UPDATE_SMALL,
// 4 NO_CONVERGENCE, 8 NOT_INITIALIZED (5-7 exist but are never set).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "LMOptimization/KRVLMOptimizerModelBase.h"
#include "LMOptimization/KRVMEstimator.h"

namespace KRV {

enum LMOptimizerStatus : int {
  LM_UNKNOWN = 0,
  LM_MAXITER_REACHED = 1,
  LM_ERROR_SMALL = 2,
  LM_UPDATE_SMALL = 3,
  LM_NO_CONVERGENCE = 4,
  LM_SINGULAR_SYSTEM = 5,
  LM_SIZE_MISMATCH = 6,
  LM_MEMORY_ALLOC = 7,
  LM_NOT_INITIALIZED = 8,
};

/// "MAXITER_REACHED" ... "NOT_INITIALIZED"; "UNKNOWN" for any other value.
KW_EXPORT std::string lmStatusName(int status);

template <unsigned int M>
class LMOptimizer;

template <>
class KW_EXPORT LMOptimizer<2u> {
 public:
  LMOptimizer();
  virtual ~LMOptimizer();

  /// Installs a new estimator of the type id (0-9); any other id logs a
  /// WARNING and installs least squares.
  void setRobustifier(int typeId);
  /// Runs the loop; the status is returned and stored.
  int LMOptimize(bool verbose);
  /// The total robust error at the model's parameters; records per-measurement
  /// errors and outlier flags when outlierThres > 0. Always true.
  bool computeError(double& total);
  /// H (nDof x nDof, row-major) and g (nDof) with the estimator's exact
  /// Hessian. Always true.
  bool buildNormalEquations(std::vector<double>& h, std::vector<double>& g);
  /// As above; with `exactHessian` false, H uses the weighted Gauss-Newton
  /// form instead: per component the robust weight psi_k / r_k (the
  /// estimator's curvature at r_k = 0), g stays the same. LMOptimize uses it
  /// for an iteration whose exact H is not positive definite.
  bool buildNormalEquations(std::vector<double>& h, std::vector<double>& g, bool exactHessian);

  uint32_t maxIter = 0;
  double initDampFac = 0.0;
  double dampFacRatio = 3.0;
  double dampFacIncr = 2.0;
  double minErrDiff = 0.0;
  double minParameterUpdateRatio = 0.0;
  uint32_t maxFailureCnt = 0;
  bool useCholeskyInversion = true;
  double robustifierThres = 0.0;
  LMOptimizerModelBase* model = nullptr;
  double initialError = 0.0;
  double finalError = 0.0;
  uint32_t iterations = 0;
  double outlierThres = 0.0;
  std::vector<bool> outlierFlags;
  std::vector<double> measurementErrors;
  std::shared_ptr<MEstimator<2>> robustifier;
  int status = LM_UNKNOWN;

 private:
  /// The inverse of the damped matrix into `inverse`; false when both
  /// factorisations fail.
  bool invert(const std::vector<double>& h, std::vector<double>& inverse, bool verbose) const;
  /// Whether the Cholesky factorisation of h succeeds.
  bool isPositiveDefinite(const std::vector<double>& h) const;
};

}  // namespace KRV
