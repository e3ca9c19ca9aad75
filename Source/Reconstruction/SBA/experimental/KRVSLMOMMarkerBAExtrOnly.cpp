/*
 * Adapts marker adjustment with rigid markers to the sparse optimiser's model interface, using the
 * same MarkerBA functions for both pose kinds. The whole-history calls here form a pair:
 * setSFHData fills blocks and id lists, and getSFHData writes back through those lists, so they
 * must stay in step in between.
 */
#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"

#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "experimental/KRVMarkerBAHistory.h"
#include "experimental/KRVMarkerBAProjection.h"

namespace KRV {

SLMOMMarkerBAExtrOnly::SLMOMMarkerBAExtrOnly() {
  dimA = 6;
  dimB = 6;
}

SLMOMMarkerBAExtrOnly::~SLMOMMarkerBAExtrOnly() = default;

void SLMOMMarkerBAExtrOnly::computePrediction(const double* a, const double* b, double* prediction, const double* c,
                                              const double* d) {
  // The scale is pinned to 1, so the block is a bare pose and starts directly with the rotation.
  MarkerBA::predict(a, 1.0, b, c, d, prediction);
}

bool SLMOMMarkerBAExtrOnly::computePredictionAndJacobians(const double* a, const double* b, double* prediction,
                                                          double* JA, double* JB, const double* c, const double* d) {
  MarkerBA::predictWithJacobians(a, 1.0, false, b, c, d, prediction, JA, JB);
  return true;
}

void SLMOMMarkerBAExtrOnly::updateParametersA(const double* increment, double* block) {
  MarkerBA::rotateLeft(increment, block);
  for (int k = 0; k < 3; ++k) block[9 + k] += increment[3 + k];
}

void SLMOMMarkerBAExtrOnly::updateParametersB(const double* increment, double* block) {
  MarkerBA::rotateLeft(increment, block);
  for (int k = 0; k < 3; ++k) block[9 + k] += increment[3 + k];
}

// Each rotation counts as a fixed amount instead of being summed; only the translation, values 9
// to 11, depends on the block's contents.
void SLMOMMarkerBAExtrOnly::computeParameterNorms(double& normA, double& normB) {
  normA = double(paramsA.size()) * MarkerBA::kRotationMagnitude;
  for (const auto& a : paramsA)
    for (int k = 9; k <= 11; ++k) normA += a[k] * a[k];
  normB = double(paramsB.size()) * MarkerBA::kRotationMagnitude;
  for (const auto& b : paramsB)
    for (int k = 9; k <= 11; ++k) normB += b[k] * b[k];
}

void SLMOMMarkerBAExtrOnly::setSFHData(std::shared_ptr<SparseFrameHistory> sfh, bool ignoreOutliers) {
  if (!sfh) {
    MarkerBA::clearProblem(*this, frameIds, markerIds);
    return;
  }
  MarkerBA::fillFromHistory(*this, frameIds, markerIds, *sfh, false, ignoreOutliers);
}

bool SLMOMMarkerBAExtrOnly::getSFHData(std::shared_ptr<SparseFrameHistory> sfh) {
  if (sfh) MarkerBA::writeToHistory(*this, frameIds, markerIds, *sfh, false);
  // The result is true even for a null history, so it does not tell whether anything was written.
  return true;
}

}  // namespace KRV
