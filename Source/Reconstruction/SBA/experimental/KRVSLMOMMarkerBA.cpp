/*
 * Adapts marker adjustment with a free marker scale to the sparse optimiser's model interface,
 * leaving projection and history access to the shared MarkerBA functions. setSFHData fills the
 * parameter blocks together with frameIds and markerIds, and getSFHData needs those same lists to
 * write the blocks back. Between the two calls, the prediction, Jacobian and update methods each
 * work on single blocks.
 */
#include "experimental/KRVSLMOMMarkerBA.h"

#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "experimental/KRVMarkerBAHistory.h"
#include "experimental/KRVMarkerBAProjection.h"

namespace KRV {

SLMOMMarkerBA::SLMOMMarkerBA() {
  dimA = 7;
  dimB = 6;
}

SLMOMMarkerBA::~SLMOMMarkerBA() = default;

void SLMOMMarkerBA::computePrediction(const double* a, const double* b, double* prediction, const double* c,
                                      const double* d) {
  MarkerBA::predict(a + 1, a[0], b, c, d, prediction);
}

bool SLMOMMarkerBA::computePredictionAndJacobians(const double* a, const double* b, double* prediction, double* JA,
                                                  double* JB, const double* c, const double* d) {
  // The flag asks for the scale derivative as well, which is why JA has seven columns here.
  MarkerBA::predictWithJacobians(a + 1, a[0], true, b, c, d, prediction, JA, JB);
  return true;
}

void SLMOMMarkerBA::updateParametersA(const double* increment, double* block) {
  block[0] += increment[0];
  MarkerBA::rotateLeft(increment + 1, block + 1);
  // The increment holds scale, rotation vector, then translation, so the translation step starts
  // at 4. In the block it follows one scale and nine rotation values, hence 10.
  for (int k = 0; k < 3; ++k) block[10 + k] += increment[4 + k];
}

void SLMOMMarkerBA::updateParametersB(const double* increment, double* block) {
  MarkerBA::rotateLeft(increment, block);
  for (int k = 0; k < 3; ++k) block[9 + k] += increment[3 + k];
}

void SLMOMMarkerBA::computeParameterNorms(double& normA, double& normB) {
  normA = double(paramsA.size()) * MarkerBA::kRotationMagnitude;
  for (const auto& a : paramsA)
    for (int k = 9; k <= 12; ++k) normA += a[k] * a[k];
  normB = double(paramsB.size()) * MarkerBA::kRotationMagnitude;
  for (const auto& b : paramsB)
    for (int k = 9; k <= 11; ++k) normB += b[k] * b[k];
}

void SLMOMMarkerBA::setSFHData(std::shared_ptr<SparseFrameHistory> sfh) {
  if (!sfh) {
    MarkerBA::clearProblem(*this, frameIds, markerIds);
    return;
  }
  MarkerBA::fillFromHistory(*this, frameIds, markerIds, *sfh, true, false);
}

bool SLMOMMarkerBA::getSFHData(std::shared_ptr<SparseFrameHistory> sfh) {
  if (sfh) MarkerBA::writeToHistory(*this, frameIds, markerIds, *sfh, true);
  return true;
}

}  // namespace KRV
