#pragma once

// What one edge-and-depth tracking step returns: the tracked pose (its
// validity flag is the verdict), the merged validation figures, the
// per-camera verdicts, the pose conditioning and, for drawing and
// statistics, the debug images and the correspondences of the frame.

#include <memory>
#include <optional>
#include <vector>

#include "DataBases/KRVImage.h"
#include "EdgeTracker/KRVEdgeTrackingValidationResult.h"
#include "EdgeTracker/KRVPoseConditioning.h"
#include "Math/KRVSimilarityTransform.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV::EdgeAndDepthTracking {

struct TrackingResult {
  SimilarityTransform pose;
  /// The merged validation figures of the cameras that entered the merge.
  EdgeTrackingValidationResult validation;
  /// Per camera view: its own validation passed.
  std::vector<bool> cameraValid;
  PoseConditioning poseConditioning;
  /// Line-search debug images, one per camera, only with the debug setting.
  std::optional<std::vector<std::shared_ptr<Image>>> debugImages;
  /// Per camera, the correspondences with this frame's hypotheses and inlier
  /// flags; engaged by the edge path only.
  std::optional<std::vector<LineControlPointCorrespondencyContainer>> correspondences;
  /// The result comes from the motion-based multi-view pass.
  bool multiView = false;
};

}  // namespace KRV::EdgeAndDepthTracking
