/*
 * Bounds and filters the candidates an initial-pose search tries, then ranks results by validity
 * first and quality second.
 */
#include "ModelTracker/KRVInitPoseCandidates.h"

namespace KRV {

std::size_t maxTriedCandidates(std::size_t frameCount) {
  // The subtraction below is unsigned, so zero frames would wrap around to a huge limit.
  if (frameCount == 0) return 5;
  // The cast cuts the fraction: four frames give 1.5 × 3 + 5 = 9.5, so 9.
  return static_cast<std::size_t>(1.5 * static_cast<double>(frameCount - 1) + 5.0);
}

std::vector<ScoredPose> takeTriedCandidates(const std::vector<ScoredPose>& sortedCandidates, std::size_t frameCount) {
  const std::size_t limit = maxTriedCandidates(frameCount);
  std::vector<ScoredPose> tried;
  for (const ScoredPose& candidate : sortedCandidates) {
    if (tried.size() == limit) break;
    if (candidate.pose.isValid()) tried.push_back(candidate);
  }
  return tried;
}

bool replacesBestInitResult(double quality, bool valid, double bestQuality, bool bestValid) {
  if (valid != bestValid) return valid && quality > 0.0;
  return quality > bestQuality;
}

bool unmovedPoseFitsBetter(double unmovedQuality, bool unmovedValid, double movedQuality, bool movedValid,
                           bool jumped) {
  return jumped && unmovedValid && movedValid && unmovedQuality > movedQuality + kUnmovedQualityMargin;
}

}  // namespace KRV
