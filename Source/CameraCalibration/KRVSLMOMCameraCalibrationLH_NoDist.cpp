/*
 * Connects the sparse optimiser to the shared CalibrationProjection maths, with four free
 * intrinsics and six pose increments per frame. Predictions and Jacobians read the full A block,
 * while damping and the A update touch only its free part, so the 4 used here must match dimA
 * throughout.
 */
#include "CameraCalibration/KRVSLMOMCameraCalibrationLH_NoDist.h"

#include "CameraCalibration/KRVCalibrationProjection.h"

namespace KRV {

SLMOMCameraCalibrationLH_NoDist::SLMOMCameraCalibrationLH_NoDist() {
  dimA = 4;
  dimB = 6;
}

SLMOMCameraCalibrationLH_NoDist::~SLMOMCameraCalibrationLH_NoDist() = default;

void SLMOMCameraCalibrationLH_NoDist::computePrediction(const double* a, const double* b, double* prediction,
                                                        const double* c, const double*) {
  CalibrationProjection::predict(a, b, c, prediction);
}

void SLMOMCameraCalibrationLH_NoDist::computeJacobians(const double* a, const double* b, double* JA, double* JB,
                                                       const double* c, const double*) {
  // The 4 limits JA to fx, fy, cx, cy; block a still supplies the distortion at which the
  // derivatives are taken.
  CalibrationProjection::jacobians(a, b, c, JA, 4, JB);
}

void SLMOMCameraCalibrationLH_NoDist::updateParametersA(const double* increment, double* block) {
  // Entries 4 to 8 (k1 to k3) stay untouched.
  for (int i = 0; i < 4; ++i) block[i] += increment[i];
}

void SLMOMCameraCalibrationLH_NoDist::updateParametersB(const double* increment, double* block) {
  // Six increments change twelve stored values, so plain addition as for A cannot work.
  CalibrationProjection::updatePose(increment, block);
}

bool SLMOMCameraCalibrationLH_NoDist::addDamping(std::vector<DynamicMatrix>& U, std::vector<DynamicMatrix>& V,
                                                 double damping) {
  // The row and column checks keep a smaller or empty block from being written out of bounds.
  for (DynamicMatrix& u : U)
    for (int32_t i = 0; i < u.rows && i < u.cols && i < 4; ++i) u(i, i) += damping;
  for (DynamicMatrix& v : V)
    for (int32_t i = 0; i < v.rows && i < v.cols && i < 6; ++i) v(i, i) += damping;
  return true;
}

void SLMOMCameraCalibrationLH_NoDist::computeParameterNorms(double& normA, double& normB) {
  CalibrationProjection::parameterNorms(paramsA, paramsB, normA, normB);
}

}  // namespace KRV
