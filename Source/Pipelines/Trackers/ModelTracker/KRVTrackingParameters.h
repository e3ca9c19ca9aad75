#pragma once

// The settings of one tracking step, derived from the model-tracker
// configuration before every step, so that a configuration change made
// through an attribute takes effect at the next frame: the edge-and-depth
// tracking settings with their line-model creation and cache parts, and the
// settings of the initial-pose search. Pure functions: they read nothing but
// the configuration and validate nothing (the setters did).

#include "Base/KRVExport.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCache.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreator.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorAsync.h"
#include "EdgeAndDepthTracking/KRVTrackingConfiguration.h"
#include "ModelTracker/KRVInitPoseSearchSettings.h"
#include "ModelTracker/KRVModelTrackerConfig.h"

namespace KRV {

/// The line-model creators' settings; debug output only at debug level 2.
KW_EXPORT EdgeAndDepthTracking::CorrespondencyCreator::Configuration makeCreatorConfiguration(
    const ModelTrackerConfig& config);

/// The line-model cache's tolerances ("keyFrameRotation", "keyFrameDistance"
/// over the metric, 10 % of the focal length) and its size:
/// "lineModelBufferSize" per tracked view, the views being the multi-view
/// "viewCount" when set, else the tracking cameras.
KW_EXPORT EdgeAndDepthTracking::CorrespondencyCache::Configuration makeCacheConfiguration(
    const ModelTrackerConfig& config);

/// Creator and cache settings; line models are made during the request when
/// "synchronous" is set or a static scene is tracked with extendible tracking.
KW_EXPORT EdgeAndDepthTracking::CorrespondencyCreatorAsync::Configuration makeCorrespondencyCreatorConfiguration(
    const ModelTrackerConfig& config);

/// The edge-and-depth step's settings: the depth optimiser preset, the
/// search, validation and pose-update limits of the configuration, the
/// line-model creation, debug images for a debug level above 0 and
/// per-correspondence statistics when the line model is drawn per
/// correspondence.
KW_EXPORT EdgeAndDepthTracking::TrackingConfiguration makeEdgeTrackingParameters(const ModelTrackerConfig& config);

/// The initial-pose search's settings: "initPose" (when set) followed by
/// "additionalInitPoses", "useClustering", "perCameraPreRefinement", the
/// model symmetries, the metric, the device orientation and the edge-tracking
/// settings above.
KW_EXPORT InitPoseSearchSettings makeTrackingSettings(const ModelTrackerConfig& config);

}  // namespace KRV
