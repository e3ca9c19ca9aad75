#pragma once

// SLMOMBundleAdjustment: structure-from-motion bundle adjustment for the
// sparse optimiser. A blocks are camera poses (12 values: rotation row by
// row, translation; world to camera, updated by a rotation vector and a
// translation step), B blocks world points (3 values, updated by addition).
// A measurement's C block holds its intrinsics as (fx, cx, cy, fy).
//
// Without a fixed camera the problem has a seven-dimensional gauge freedom;
// processReducedSystem (enabled by the model, used when the optimiser's
// useReducedSystemHook is set) adds a regulariser that fixes it.

#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "SBA/KRVSparseLMOptimizerModelBase.h"

namespace KRV {

class KW_EXPORT SLMOMBundleAdjustment : public SparseLMOptimizerModelBase {
 public:
  /// dimA 6, dimB 3, the reduced-system hook enabled.
  SLMOMBundleAdjustment();
  ~SLMOMBundleAdjustment() override;

  void computePrediction(const double* a, const double* b, double* prediction, const double* c,
                         const double* d) override;
  void computeJacobians(const double* a, const double* b, double* JA, double* JB, const double* c,
                        const double* d) override;
  void updateParametersA(const double* increment, double* block) override;
  void updateParametersB(const double* increment, double* block) override;
  /// Adds N * N^T, N stacking [[I3, 0], [0, G_i^T]] per camera with G_i the
  /// pseudo-inverse of [-R_i | t_i]. False (with a console line, matrix
  /// unchanged) when the matrix does not hold 6 rows per camera.
  bool processReducedSystem(DynamicMatrix& reduced) override;
  void computeParameterNorms(double& normA, double& normB) override;

  std::vector<uint32_t> frameIds;
  std::vector<uint32_t> markerIds;
  bool verbose = false;
};

}  // namespace KRV
