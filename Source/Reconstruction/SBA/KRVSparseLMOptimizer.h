#pragma once

// Sparse Levenberg-Marquardt over the A and B parameter blocks of a
// SparseLMOptimizerModelBase (two-component residuals, robust loss). Each
// iteration builds the block normal equations (U per A block, V per B block,
// the coupling W and the gradients eA, eB), damps the block diagonals,
// eliminates the B blocks with a Schur complement, solves the reduced system
// of the A increments (Bunch-Kaufman, Cholesky, Gauss-Jordan or a truncated
// pseudo-inverse) and back-substitutes the B increments.
//
// A run with InitDampFac > 0 is damped throughout (LM mode); with
// InitDampFac <= 0 it starts undamped, follows every rejected step by a
// three-point line search, and switches to LM mode for good (InitDampFac
// becomes 1e-4) after five negative step lengths in a row.
//
// Use: construct, copy settings in, install an estimator with
// setRobustifier, fill a model, set `model` (and optionally `stopFlag`),
// call LMOptimize. Status 1 (iteration limit), 2 (error change below
// MinErrDiff), 3 (increments small against the parameters) are success;
// 0 stopped, 7 nothing to optimise or an inconsistent model, 9 too many
// failed steps in a row, 10 the error is not a number. The run changes the
// model's free blocks in place and runs on the calling thread only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "LMOptimization/KRVInversionMethod.h"
#include "LMOptimization/KRVMEstimator.h"
#include "Math/KRVDynamicMatrix.h"
#include "SBA/KRVSparseLMOptimizerModelBase.h"

namespace KRV {

class KW_EXPORT SparseLMOptimizer {
 public:
  using ParameterLists = std::vector<std::vector<double>>;

  SparseLMOptimizer();
  SparseLMOptimizer(const SparseLMOptimizer&) = delete;
  SparseLMOptimizer& operator=(const SparseLMOptimizer&) = delete;
  ~SparseLMOptimizer();

  /// Installs the estimator of a robustifier type id (1 to 9 and 11 their
  /// two-component classes, 11 Geman-McClure; 0, 10 and any other id least
  /// squares), replacing the previous one.
  void setRobustifier(uint32_t typeId);
  /// Optimises the model's free blocks in place; returns and keeps `status`.
  int32_t LMOptimize();

  int32_t MaxLMIter = 60;
  double InitDampFac = 1e-6;
  bool lineSearchMode = false;
  double DampFacRatio = 3.0;
  double DampFacIncr = 2.0;
  /// The run stops when the total error changes by less than this.
  double MinErrDiff = 1e-9;
  double MinParameterUpdateRatio = 1e-20;
  /// Solver of the reduced system; BUNCH_KAUFMAN after construction.
  KRV::InversionMethod InversionMethod;
  double RobustifierThres = 3.0;
  double MaxFailureCnt = 5.0;
  /// Forms the reduced matrix over the linked (A block, B block) pairs only.
  bool UseSparseMult = false;
  bool Verbose = false;
  int32_t status = 0;
  int32_t numDroppedSingularValues = 7;
  bool useReducedSystemHook = false;
  /// Owned by the caller; another thread may set it to stop the run.
  const std::atomic<bool>* stopFlag = nullptr;
  std::unique_ptr<MEstimator<2>> robustEstimator;
  /// Not owned.
  SparseLMOptimizerModelBase* model = nullptr;
  int32_t _iNbA = 0;
  int32_t _iNbB = 0;
  int32_t numMeasurements = 0;
  uint32_t _iDimA = 0;
  uint32_t _iDimB = 0;
  /// Robust error of the final parameters per measurement; -1 until a run
  /// ends normally.
  double meanError = -1.0;

 private:
  /// The working data of one run: the normal equations (made once per run)
  /// and what one step derives from them.
  struct Step {
    std::vector<DynamicMatrix> U;
    std::vector<DynamicMatrix> V;
    DynamicMatrix W;
    std::vector<double> eA;
    std::vector<double> eB;
    std::vector<DynamicMatrix> Vinv;
    DynamicMatrix Y;
    DynamicMatrix S;
    std::vector<double> dA;
    std::vector<double> dB;
    std::vector<int> pivots;
    /// The damping value mu, set at the first damped iteration.
    double damping = 0.0;
    bool dampingSet = false;
  };

  bool stopRequested() const { return stopFlag && stopFlag->load(std::memory_order_relaxed); }
  /// False (and a warning) at the first measurement whose blocks are out of
  /// range or that lies on an anchored block without its skip bit.
  bool checkModel() const;
  bool buildNormalEquations(std::vector<DynamicMatrix>& U, std::vector<DynamicMatrix>& V, DynamicMatrix& W,
                            std::vector<double>& eA, std::vector<double>& eB);
  void damp(Step& s);
  void computeSchurComplementSparse(const std::vector<DynamicMatrix>& Vinv, const DynamicMatrix& W,
                                    DynamicMatrix& S, DynamicMatrix& Y);
  /// Reduces, solves and back-substitutes; false when the reduced system
  /// could not be solved (the increments are then unusable).
  bool solveStep(Step& s);
  int solveBunchKaufman(DynamicMatrix& S, std::vector<double>& r, std::vector<int>& pivots);
  void pseudoInvert(DynamicMatrix& S);
  bool computeError(const ParameterLists& A, const ParameterLists& B, double& error);
  double errorOf(const ParameterLists& A, const ParameterLists& B);
  void applyIncrements(ParameterLists& A, ParameterLists& B, const std::vector<double>& dA,
                       const std::vector<double>& dB, double scale);
};

}  // namespace KRV
