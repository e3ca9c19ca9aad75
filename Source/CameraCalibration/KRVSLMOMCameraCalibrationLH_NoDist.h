#pragma once

// The camera-calibration model of the sparse optimiser without distortion
// estimation: the blocks of SLMOMCameraCalibrationLH (the A block keeps all
// nine intrinsics), of which only fx, fy, cx, cy are optimised; the five
// distortion coefficients stay at their set-up values and still enter every
// projection. Damping is unweighted.

#include <cstdint>
#include <map>
#include <memory>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "SBA/KRVSparseLMOptimizerModelBase.h"

namespace KRV {

class SparseFrameHistory;

class KW_EXPORT SLMOMCameraCalibrationLH_NoDist : public SparseLMOptimizerModelBase {
 public:
  /// dimA 4, dimB 6.
  SLMOMCameraCalibrationLH_NoDist();
  ~SLMOMCameraCalibrationLH_NoDist() override;

  /// Fills the model from the history (see KRVCalibrationModelSFH.h); dimA,
  /// dimB and minNumFeatures are set before.
  void setSFHData(const std::shared_ptr<SparseFrameHistory>& sfh, const IntrinsicData& start);

  void computePrediction(const double* a, const double* b, double* prediction, const double* c,
                         const double* d) override;
  void computeJacobians(const double* a, const double* b, double* JA, double* JB, const double* c,
                        const double* d) override;
  /// Adds the four values to fx, fy, cx, cy.
  void updateParametersA(const double* increment, double* block) override;
  void updateParametersB(const double* increment, double* block) override;
  /// The damping on every U and V diagonal element; true.
  bool addDamping(std::vector<DynamicMatrix>& U, std::vector<DynamicMatrix>& V, double damping) override;
  void computeParameterNorms(double& normA, double& normB) override;

  std::map<int32_t, int32_t> frameToPoseIndex;
  std::map<int32_t, int32_t> entityToPointIndex;
  int32_t minNumFeatures = 0;
};

}  // namespace KRV
