/*
 * Checks that the input is a single colour view at scale 1, composes a rigid start pose from it
 * and hands that to the point-to-plane refinement. The call keeps no state, and unusable input
 * throws before any refinement begins.
 */
#include "EdgeAndDepthTracking/KRVDepthTracker.h"

#include <cmath>

#include "Base/KRVException.h"
#include "Reconstruction/KRVDepthPoseRefinement.h"

namespace KRV::EdgeAndDepthTracking {

TrackingResult DepthTracker::track(const TrackingConfiguration& configuration, const SimilarityTransform& predictedPose,
                                   const std::vector<EuclideanTransform>& viewExtrinsics, const DepthView& depthView,
                                   const std::vector<std::shared_ptr<DataT__OrientedPoint3DContainer>>& pointSets) const {
  // Only the first point set is used, so only that one is tested for null.
  if (viewExtrinsics.empty() || pointSets.empty() || !pointSets.front() || !depthView.image)
    throw InternalError("No depth data available but DepthTracking should be used");
  if (viewExtrinsics.size() > 1) throw InternalError("DepthTracking with multiple cameras is not implemented, yet.");
  // The tolerance is the single-precision 1e-6 widened to double.
  if (std::fabs(predictedPose.getScale() - 1.0) > double(1e-6f))
    throw InternalError("DepthTracking combined with scale estimation is not implemented, yet.");

  // Dropping the scale is harmless after the check above: 1.0000005 passes and becomes 1, while
  // 1.00001 has already thrown.
  const EuclideanTransform start = (viewExtrinsics.front() * predictedPose).getRigidPart();
  const DepthRefinementResult refined =
      refinePoseWithDepth(start, pointSets.front()->points(), *depthView.image, depthView.intrinsics,
                          depthView.extrinsic, configuration.lmSettings, false);
  TrackingResult result;
  result.pose = SimilarityTransform(refined.refinedPose, 1.0);
  // Carries a failed refinement to the caller, which tests pose validity.
  result.pose.setValid(refined.refinedPose.isValid());
  return result;
}

}  // namespace KRV::EdgeAndDepthTracking
