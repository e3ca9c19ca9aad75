/*
 * Adapts the shared projection functions to the interface the sparse optimiser works with, for the
 * model whose nine intrinsics are all free. Predictions, derivatives and pose updates are passed
 * on to CalibrationProjection, while the intrinsic update and the damping are done here. The index
 * ranges in both follow the order of the A block and of the pose increment.
 */
#include "CameraCalibration/KRVSLMOMCameraCalibrationLH.h"

#include "CameraCalibration/KRVCalibrationProjection.h"

namespace KRV {

SLMOMCameraCalibrationLH::SLMOMCameraCalibrationLH() {
  dimA = 9;
  dimB = 6;
}

SLMOMCameraCalibrationLH::~SLMOMCameraCalibrationLH() = default;

void SLMOMCameraCalibrationLH::computePrediction(const double* a, const double* b, double* prediction,
                                                 const double* c, const double*) {
  CalibrationProjection::predict(a, b, c, prediction);
}

void SLMOMCameraCalibrationLH::computeJacobians(const double* a, const double* b, double* JA, double* JB,
                                                const double* c, const double*) {
  CalibrationProjection::jacobians(a, b, c, JA, 9, JB);
}

// Intrinsics are plain numbers, so their increment is added; a pose needs updatePose to compose
// its rotation.
void SLMOMCameraCalibrationLH::updateParametersA(const double* increment, double* block) {
  for (int i = 0; i < 9; ++i) block[i] += increment[i];
}

void SLMOMCameraCalibrationLH::updateParametersB(const double* increment, double* block) {
  CalibrationProjection::updatePose(increment, block);
}

bool SLMOMCameraCalibrationLH::addDamping(std::vector<DynamicMatrix>& U, std::vector<DynamicMatrix>& V,
                                          double damping) {
  for (DynamicMatrix& u : U) {
    // Blocks too small for the nine weighted diagonal entries are passed over, which keeps u(i, i)
    // within range.
    if (u.rows < 9 || u.cols < 9) continue;
    for (int32_t i = 0; i < 9; ++i)
      u(i, i) += (i < 2 ? dampingWeightFocal : i < 4 ? dampingWeightPrincipalPoint : dampingWeightDistortion) * damping;
  }
  for (DynamicMatrix& v : V) {
    if (v.rows < 6 || v.cols < 6) continue;
    for (int32_t i = 0; i < 6; ++i) v(i, i) += (i < 3 ? dampingWeightRotation : dampingWeightTranslation) * damping;
  }
  return true;
}

void SLMOMCameraCalibrationLH::computeParameterNorms(double& normA, double& normB) {
  CalibrationProjection::parameterNorms(paramsA, paramsB, normA, normB);
}

}  // namespace KRV
