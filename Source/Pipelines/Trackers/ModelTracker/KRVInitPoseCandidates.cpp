#include "ModelTracker/KRVInitPoseCandidates.h"

#include <cmath>

namespace KRV {

std::size_t maxTriedCandidates(std::size_t frameCount) {
  if (frameCount == 0) return 5;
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

std::vector<EuclideanTransform> sidewaysStarts(const EuclideanTransform& cameraFromModel, double stepPixels,
                                               int32_t steps, double fx, double fy) {
  std::vector<EuclideanTransform> starts;
  const OXM::Math::VectorF<double, 3> t = cameraFromModel.getTranslation();
  const double depth = t[2];
  if (!(std::isfinite(depth) && depth > 0.0 && stepPixels > 0.0 && fx > 0.0 && fy > 0.0) || !std::isfinite(t[0]) ||
      !std::isfinite(t[1]))
    return starts;
  const double stepX = stepPixels * depth / fx, stepY = stepPixels * depth / fy;
  if (steps < 1 || steps > kMaxSidewaysSteps) return starts;
  starts.reserve(std::size_t(4 * steps));
  for (int32_t step = 1; step <= steps; ++step)
    for (const double sign : {1.0, -1.0})
      for (const int axis : {0, 1}) {
        OXM::Math::VectorF<double, 3> moved = t;
        moved[axis] += sign * double(step) * (axis == 0 ? stepX : stepY);
        starts.emplace_back(moved, cameraFromModel.getRotation(), true);
      }
  return starts;
}

}  // namespace KRV
