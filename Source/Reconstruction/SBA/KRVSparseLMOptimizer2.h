#pragma once

// A sparse Levenberg-Marquardt optimiser over two groups of parameter blocks,
// as in bundle adjustment: every measurement (N residual components) depends
// on at most one block of each group, and blocks of one group never couple.
// Per iteration the normal equations are accumulated block by block, the
// blocks of one group are eliminated with a Schur complement, the dense
// reduced system is solved (Bunch-Kaufman or Cholesky, column-pivoting QR
// when that fails) and the eliminated blocks are back-substituted. With a
// positive initial damping factor it runs damped; otherwise undamped
// Gauss-Newton with a three-point line search that switches to damping after
// five negative step lengths in a row.
//
// Stop codes: 1 iteration limit, 2 error change small, 3 step small,
// 7 nothing to optimise, 9 too many rejected steps in a row, 10 NaN error.
//
// A model's set-up fills the groups, measurements and intermediate lists
// directly and gives every free block its index among the free blocks of its
// group (the block's user value); LMOptimize writes each block's offset into
// its step vector (the second user value). Instances: N = 1 and N = 2.

#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"
#include "LMOptimization/KRVInversionMethod.h"
#include "LMOptimization/KRVLMOptimizer2.h"
#include "LMOptimization/KRVMEstimator.h"
#include "LMOptimization/KRVOptimizationIntermediate.h"
#include "LMOptimization/KRVOptimizationParameter.h"

namespace KRV {

template <int N>
class KW_EXPORT SparseLMOptimizer2 {
 public:
  using Measurement = OptimizationMeasurementT<N>;
  using Parameters = std::vector<std::shared_ptr<OptimizationParameter>>;
  using BlockMatrices = std::vector<Eigen::MatrixXd>;

  SparseLMOptimizer2();
  SparseLMOptimizer2(const SparseLMOptimizer2&) = delete;
  SparseLMOptimizer2& operator=(const SparseLMOptimizer2&) = delete;
  virtual ~SparseLMOptimizer2();

  /// Zeroes the three counts, empties the groups, measurements and both
  /// intermediate lists, and reserves room for the given block counts.
  virtual void resetProblem(uint64_t reserveFirst, uint64_t reserveSecond);
  /// Adds `damping` to every diagonal element of every block matrix.
  virtual bool addDamping(BlockMatrices& reduced, BlockMatrices& eliminated, double damping);
  /// A model's extra terms of the reduced matrix; none here (false).
  virtual bool addRegularizer(Eigen::MatrixXd& reduced);
  /// NA: the magnitudes of every block of the reduced group, free or not;
  /// NB: those of the free blocks of the eliminated group.
  virtual void computeParameterNorms(double& NA, double& NB);

  /// Optimises the block values in place; returns and keeps the stop code.
  int32_t LMOptimize();

  uint32_t MaxLMIter = 60;
  double InitDampFac = 1e-6;
  bool noDamping = false;
  double DampFacRatio = 3.0;
  double DampFacIncr = 2.0;
  double MinErrDiff = 1e-9;
  double MinParameterUpdateRatio = 1e-20;
  /// Ids 0 and 1 solve with Bunch-Kaufman and Cholesky; every other id (and
  /// a failed solve) with column-pivoting QR.
  InversionMethod inversionMethod;
  double RobustifierThres = 3.0;
  /// "FIXED", "ADAPTIVE" (mean residual magnitude times the threshold
  /// setting) or "ADAPTIVEMEDIAN" (the median, taken once at the start).
  Enum EstimatorParameterMode;
  double MaxFailureCnt = 5.0;
  bool UseSparseMult = false;
  bool regularizerAvailable = false;
  bool collectParameterErrors = false;
  int32_t stopCode = 0;
  bool regularizerEnabled = false;
  bool Verbose = true;
  std::shared_ptr<MEstimator<N>> robustifier;
  uint64_t freeBlockCountFirst = 0;
  uint64_t freeBlockCountSecond = 0;
  uint64_t measurementCount = 0;
  /// True: the first group is reduced and the second eliminated.
  bool reduceFirstGroup = true;
  double finalMeanError = -1.0;
  double robustifierThreshold = 3.0;
  uint64_t maxBlockDimReduced = 0;
  uint64_t maxBlockDimEliminated = 0;
  Parameters firstGroup;
  Parameters secondGroup;
  /// Recomputed whenever parameter values change, before the measurements.
  std::vector<std::shared_ptr<OptimizationIntermediate>> errorIntermediates;
  /// Recomputed once per iteration, before the normal equations.
  std::vector<std::shared_ptr<OptimizationIntermediate>> jacobianIntermediates;
  std::vector<std::shared_ptr<Measurement>> measurements;

 private:
  struct Work;
  using Residual = Eigen::Matrix<double, N, 1>;

  Parameters& reducedGroup() { return reduceFirstGroup ? firstGroup : secondGroup; }
  Parameters& eliminatedGroup() { return reduceFirstGroup ? secondGroup : firstGroup; }
  uint64_t eliminatedFreeCount() const { return reduceFirstGroup ? freeBlockCountSecond : freeBlockCountFirst; }

  Residual residualOf(Measurement& m);
  /// Recomputes the error intermediates and the measurements' states.
  void refreshStates();
  double evaluateError();
  double deriveThreshold();
  void buildNormalEquations(Work& w);
  void reduce(Work& w);
  void solveReduced(Work& w);
  void backSubstitute(Work& w);
  void applyStep(Work& w, double scale);
  void storeBackups();
  void restoreBackups();
  void storeSecondaryBackups();
  void restoreSecondaryBackups();
};

extern template class SparseLMOptimizer2<1>;
extern template class SparseLMOptimizer2<2>;

}  // namespace KRV
