#pragma once

// The problem a SparseLMOptimizer works on. A model holds two families of
// parameter blocks (A and B), constant per-measurement data (C and D), the
// two-component measurements and the index lists that tie each measurement
// to exactly one A and one B block. Its virtual operations predict a
// measurement, give the prediction's Jacobians with respect to the block
// increments, apply increments, optionally damp the block diagonals or change
// the reduced matrix, and give the parameter norms of the stopping test.
//
// The optimiser forms each residual as measurement minus prediction and
// weighs it with its robust estimator; models only predict. Anchored blocks
// are the last iNbA_Anch (iNbB_Anch) blocks of their list: they are held
// fixed, and a measurement on one must carry the skip bit of that side.
// The bundle adjustment and the camera calibration derive their models from
// this class.

#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "Math/KRVDynamicMatrix.h"

namespace KRV {

class KW_EXPORT SparseLMOptimizerModelBase {
 public:
  SparseLMOptimizerModelBase() = default;
  SparseLMOptimizerModelBase(const SparseLMOptimizerModelBase&) = default;
  SparseLMOptimizerModelBase& operator=(const SparseLMOptimizerModelBase&) = default;
  virtual ~SparseLMOptimizerModelBase();

  /// Writes the prediction (2 values) of a measurement on blocks a and b;
  /// c and d are the measurement's C and D blocks or null. Base: nothing.
  virtual void computePrediction(const double* a, const double* b, double* prediction, const double* c,
                                 const double* d);
  /// Writes JA (2 x dimA) and JB (2 x dimB), row-major, row 0 for the first
  /// measurement component. The buffers are reused between measurements
  /// without clearing: write every element. Base: nothing.
  virtual void computeJacobians(const double* a, const double* b, double* JA, double* JB, const double* c,
                                const double* d);
  /// Both at once; returns whether it did so. Base: false (the optimiser then
  /// calls computePrediction and computeJacobians).
  virtual bool computePredictionAndJacobians(const double* a, const double* b, double* prediction, double* JA,
                                             double* JB, const double* c, const double* d);
  /// Applies an increment of dimA (dimB) values to one block in place.
  /// Base: nothing.
  virtual void updateParametersA(const double* increment, double* block);
  virtual void updateParametersB(const double* increment, double* block);
  /// Damps the diagonals of the U blocks (one per free A block) and V blocks
  /// (one per free B block) with `damping`; returns whether it did. Base:
  /// false, and the optimiser adds `damping` to every diagonal element.
  virtual bool addDamping(std::vector<DynamicMatrix>& U, std::vector<DynamicMatrix>& V, double damping);
  /// May change the reduced matrix in place when enableReducedSystemHook is
  /// set (and the optimiser's own switch). Base: false, nothing changed.
  virtual bool processReducedSystem(DynamicMatrix& reduced);
  /// The squared norms of the A and of the B parameters, against which the
  /// squared increments are judged. Base: 0 and 0.
  virtual void computeParameterNorms(double& normA, double& normB);

  std::vector<std::vector<double>> paramsA;
  std::vector<std::vector<double>> paramsB;
  /// Constant data handed to the model per measurement; never optimised.
  std::vector<std::vector<double>> paramsC;
  std::vector<std::vector<double>> paramsD;
  /// One observed value per measurement: its first two entries.
  std::vector<std::vector<double>> measurements;
  std::vector<uint32_t> indexA;
  std::vector<uint32_t> indexB;
  /// Used only when they hold one entry per measurement.
  std::vector<bool> skipA;
  std::vector<bool> skipB;
  /// Used only with one entry per measurement; indexD only together with indexC.
  std::vector<uint32_t> indexC;
  std::vector<uint32_t> indexD;
  /// Increment sizes of an A and of a B block (a block may store more values).
  uint32_t dimA = 0;
  uint32_t dimB = 0;
  int32_t iNbA_Anch = 0;
  int32_t iNbB_Anch = 0;
  bool enableReducedSystemHook = false;
};

}  // namespace KRV
