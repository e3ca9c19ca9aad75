#pragma once

// The dense Levenberg-Marquardt optimiser of small robust least-squares
// problems: one parameter block with DIM_P free dimensions against any number
// of measurements with DIM_M residual components. Combines the measurements
// with an M-estimator (analytic derivatives or iteratively reweighted least
// squares), a fixed or adaptive threshold, and optionally a Gauss-Newton mode
// with a parabolic line search in place of damping. The normal equations are
// built on fixed-size storage; the only allocations per iteration are those of
// the linear solver.
//
// Stop codes: 1 iteration limit, 2 error change small, 3 update small
// (1-3 converged), 7 no parameter or no measurement, 9 too many failed steps,
// 10 no valid measurement or a NaN error.
//
// Instances: DIM_P 1 to 6 with DIM_M 1; DIM_P 1, 4 and 6 with DIM_M 2.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "Base/KRVExport.h"
#include "LMOptimization/KRVLMOptimizerSettings.h"
#include "LMOptimization/KRVOptimizationIntermediate.h"
#include "LMOptimization/KRVOptimizationMeasurement.h"
#include "LMOptimization/KRVOptimizationParameter.h"

namespace KRV {

/// The measurement type of LMOptimizer2: a robust error of DIM_M components
/// and a DIM_M x DIM_M residual scale S (row-major, identity by default) that
/// premultiplies residual and Jacobian in the normal equations and the error.
template <int DIM_M>
class KW_EXPORT OptimizationMeasurementT : public OptimizationMeasurementBase {
 public:
  explicit OptimizationMeasurementT(std::shared_ptr<OptimizationParameter> parameter1 = nullptr)
      : OptimizationMeasurementBase(std::move(parameter1)) {
    for (int i = 0; i < DIM_M; ++i) residualScale[i * DIM_M + i] = 1.0;
  }
  /// With a second parameter block, e.g. one placeholder shared by many
  /// measurements instead of one each.
  OptimizationMeasurementT(std::shared_ptr<OptimizationParameter> parameter1,
                           std::shared_ptr<OptimizationParameter> parameter2)
      : OptimizationMeasurementBase(std::move(parameter1), std::move(parameter2)) {
    for (int i = 0; i < DIM_M; ++i) residualScale[i * DIM_M + i] = 1.0;
  }
  /// With robust functions, selects the candidate with the smallest robust
  /// error (the first of equal ones).
  void updateState() override;
  const double* getErrorValues() const override { return robustError; }

  /// The selected candidate and its robust error.
  struct State {
    int32_t selected = 0;
    double error[DIM_M] = {};
  };
  State state() const {
    State s;
    s.selected = selectedCandidate;
    for (int i = 0; i < DIM_M; ++i) s.error[i] = robustError[i];
    return s;
  }
  void restoreState(const State& s) {
    selectedCandidate = s.selected;
    for (int i = 0; i < DIM_M; ++i) robustError[i] = s.error[i];
  }

  double robustError[DIM_M] = {};
  double residualScale[DIM_M * DIM_M] = {};
};

struct LMOptimizerResult {
  int32_t stopCode = 0;
  /// Final error per valid measurement; -1.0 without a final stage.
  double error = -1.0;
  std::optional<Eigen::MatrixXd> informationMatrix;
};

template <int DIM_P, int DIM_M>
class KW_EXPORT LMOptimizer2 {
 public:
  LMOptimizer2() = default;
  virtual ~LMOptimizer2();
  /// Destroys the measurements and empties both intermediate lists.
  virtual void clear();

  /// Optimises the parameter values in place.
  LMOptimizerResult LMOptimize(const LMOptimizerSettingsT<DIM_M>& settings);

  bool verbose = false;
  bool computeInformationMatrix = false;
  std::shared_ptr<OptimizationParameter> parameter;
  std::vector<std::shared_ptr<OptimizationIntermediate>> intermediates;
  std::vector<std::shared_ptr<OptimizationIntermediate>> iterationIntermediates;
  std::vector<OptimizationMeasurementT<DIM_M>> measurements;
  std::vector<double> irlsWeights;
  /// Set when the robust errors depend only on the parameter values and the
  /// per-change intermediates: a rejected damped step then puts back the
  /// candidate choices of the restored values instead of evaluating them
  /// again. Measurements with a validity check are evaluated again anyway.
  bool reuseStatesOnRejection = false;

 private:
  /// The states before the step under trial (reuseStatesOnRejection).
  std::vector<typename OptimizationMeasurementT<DIM_M>::State> savedStates;
  void saveStates();
  void restoreStates();

  /// Residual magnitudes of the median threshold, kept between evaluations.
  std::vector<double> residualScratch;

  /// One valid measurement's Jacobian row and weight factor (the squared
  /// candidate weight, times the squared reweighting factor) for the normal
  /// equations with scalar residuals.
  struct ScalarTerm {
    double J[DIM_P];
    double f;
  };
  /// Kept between builds so that they do not allocate: the terms, and per
  /// term its residual, robust error, gradient and second derivative (one
  /// block of four lists).
  std::vector<ScalarTerm> scalarTerms;
  std::vector<double> scalarValues;

  using Residual = Eigen::Matrix<double, DIM_M, 1>;
  using Jacobian = Eigen::Matrix<double, DIM_M, DIM_P, (DIM_M > 1 && DIM_P == 1) ? Eigen::ColMajor : Eigen::RowMajor>;
  using Normal = Eigen::Matrix<double, DIM_P, DIM_P>;
  using Vector = Eigen::Matrix<double, DIM_P, 1>;

  struct NormalEquations {
    double error = 0;
    Normal H = Normal::Zero();
    Vector g = Vector::Zero();
  };

  Residual residual(OptimizationMeasurementT<DIM_M>& m);
  double computeThreshold(const MEstimatorSettingsT<DIM_M>& settings);
  double medianAbsoluteResidual();
  void reweight(double t, MEstimator<DIM_M>& estimator);
  double computeTotalError(double t, const MEstimatorSettingsT<DIM_M>& settings);
  NormalEquations buildNormalEquations(double t, MEstimator<DIM_M>& estimator, bool reweighted);
  NormalEquations buildScalarNormalEquations(double t, MEstimator<DIM_M>& estimator, bool reweighted);
  void computeIntermediates();
  void computeIterationIntermediates();
  void updateStates();
  /// Updates every measurement's validity and counts the valid ones; the
  /// validities change nowhere else during an optimisation.
  void updateValidities();
  std::size_t validCount() const { return validMeasurements; }
  std::size_t validMeasurements = 0;
};

}  // namespace KRV
