#pragma once

// The camera-calibration model of the sparse optimiser with lens
// distortion: one A block of nine intrinsics in pixels (fx, fy, cx, cy, k1,
// k2, p1, p2, k3), one B block per frame (the board-to-camera rotation row
// by row, then the translation; increments of a rotation vector applied
// from the left and a translation step), one C block per board corner
// (its position on the board) and one measurement per observed corner.
// Damping is weighted per parameter kind.
//
// The model is filled from a sparse frame history and its result written
// back (KRVCalibrationModelSFH.h); the maps below record which frame and
// which board point each block came from.

#include <cstdint>
#include <map>
#include <memory>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "SBA/KRVSparseLMOptimizerModelBase.h"

namespace KRV {

class SparseFrameHistory;

class KW_EXPORT SLMOMCameraCalibrationLH : public SparseLMOptimizerModelBase {
 public:
  /// dimA 9, dimB 6, every damping weight 1.
  SLMOMCameraCalibrationLH();
  ~SLMOMCameraCalibrationLH() override;

  /// Fills the model from the history (see KRVCalibrationModelSFH.h); dimA,
  /// dimB and minNumFeatures are set before.
  void setSFHData(const std::shared_ptr<SparseFrameHistory>& sfh, const IntrinsicData& start);

  void computePrediction(const double* a, const double* b, double* prediction, const double* c,
                         const double* d) override;
  void computeJacobians(const double* a, const double* b, double* JA, double* JB, const double* c,
                        const double* d) override;
  /// Adds all nine values.
  void updateParametersA(const double* increment, double* block) override;
  void updateParametersB(const double* increment, double* block) override;
  /// The weights times the damping on the U diagonal (focal lengths,
  /// principal point, distortion) and every V diagonal (rotation,
  /// translation); true.
  bool addDamping(std::vector<DynamicMatrix>& U, std::vector<DynamicMatrix>& V, double damping) override;
  void computeParameterNorms(double& normA, double& normB) override;

  /// Frame id -> index of its pose in paramsB.
  std::map<int32_t, int32_t> frameToPoseIndex;
  /// Entity-feature id -> index of its board point in paramsC.
  std::map<int32_t, int32_t> entityToPointIndex;
  double dampingWeightRotation = 1.0;
  double dampingWeightTranslation = 1.0;
  double dampingWeightFocal = 1.0;
  double dampingWeightPrincipalPoint = 1.0;
  double dampingWeightDistortion = 1.0;
  /// A frame needs more observations than this to take part.
  int32_t minNumFeatures = 0;
};

}  // namespace KRV
