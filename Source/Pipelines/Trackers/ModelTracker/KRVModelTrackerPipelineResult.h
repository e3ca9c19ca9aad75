#pragma once

// The outcome of one model-tracker step, kept by the pipeline as its last
// result and turned into the anchor's published result every frame. The
// pipeline exposes it as ModelTrackerPipeline::PipelineResult. Images are
// shared: copying the record copies the pointers, never the pixels; the
// correspondence containers are copied as values.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "DataBases/KRVImage.h"
#include "Math/KRVSimilarityTransform.h"
#include "ModelTracker/KRVPipelineData.h"
#include "ModelTracker/KRVTrackingStateInfo.h"
#include "ModelTracker/KRVTrackingStatus.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV {

struct ModelTrackerPipelineResult {
  /// The object's pose in the SLAM world (the inverse SLAM pose composed with
  /// the tracked pose); camera-from-model without a SLAM source.
  SimilarityTransform pose;
  TrackingStateInfo trackingState;
  TrackingStatus status = TrackingStatus::NoPose;
  /// Per-camera edge-tracking debug images; debugImagesEnabled when made.
  DebugImages debugImages;
  /// The texture mapping's image; null when the mapping did not run.
  std::shared_ptr<ImageRGBA> mappedTexture;
  /// The edge tracking's line-model correspondences, one container per
  /// camera; only when line-model drawing is enabled.
  std::optional<std::vector<LineControlPointCorrespondencyContainer>> correspondenceSets;
  /// The models of the tracking line-model cache at the end of the step.
  std::set<uint32_t> modelIds;
};

}  // namespace KRV
