#pragma once

// What a tracking anchor publishes for a frame: the smoothed camera-from-
// model pose, the frame's state and status, and the images at display
// resolution. Images are shared: copying the record copies the pointers,
// never the pixels.

#include <memory>
#include <vector>

#include "Base/KRVExport.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVSimilarityTransform.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVPipelineData.h"
#include "ModelTracker/KRVTrackingStateInfo.h"
#include "ModelTracker/KRVTrackingStatus.h"

namespace KRV {

struct KW_EXPORT AnchorTrackingResult {
  /// The result of an anchor that has not tracked yet: an identity pose that
  /// is not valid, the default state, NoPose, and placeholder images, one
  /// per tracking camera (debug images only with a debug level, the mapped
  /// texture only with texture mapping). The placeholders of one kind all
  /// share one empty image.
  explicit AnchorTrackingResult(const ModelTrackerConfig& config);

  SimilarityTransform pose;
  TrackingStateInfo trackingState;
  TrackingStatus status = TrackingStatus::NoPose;
  /// Per-camera RGBA debug images; debugImagesEnabled when present.
  DebugImages debugImages;
  /// Null when the texture mapping did not run.
  std::shared_ptr<ImageRGBA> mappedTexture;
  /// One per selected camera, in the anchor's camera order; an entry may be
  /// null when no line model was drawn.
  std::vector<std::shared_ptr<ImageRGBA>> lineModelImages;
};

}  // namespace KRV
