#pragma once

// The per-frame state of one tracked object as the model tracker reports it:
// the tracking state, the template and line-model counts, the validation and
// conditioning of the last pose estimate, the auto-init status and one entry
// per loaded model. Each tracking step overwrites the record; the
// tracking-state JSON is written from it.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "EdgeTracker/KRVEdgeTrackingValidationResult.h"
#include "EdgeTracker/KRVPoseConditioning.h"
#include "Managers/KRVAutoInitStatus.h"

namespace KRV {

/// One model's share of the last validation. The box is in image
/// coordinates divided by the tracking image's width (x) and height (y); a
/// model without correspondences keeps the empty box (min above max).
struct ModelTrackingInfo {
  std::string modelName;
  int64_t numberOfCorrespondences = 0;
  double quality = 0.0;
  float minX = std::numeric_limits<float>::max();
  float minY = std::numeric_limits<float>::max();
  float maxX = -std::numeric_limits<float>::max();
  float maxY = -std::numeric_limits<float>::max();
};

/// Why a step that searched an initial pose did not accept it: the measured
/// validation quality and correspondence count beside the thresholds they
/// are judged against ("minInitQuality", "minNumOfCorrespondences"), and
/// which test failed first.
struct InitRefusal {
  double quality = 0.0;
  double minInitQuality = 0.0;
  int32_t correspondences = 0;
  int32_t minCorrespondences = 0;
  /// "quality", "correspondences", "spread" (the quality and count pass
  /// but the points' spread, the pose's conditioning or the motion since the
  /// last pose do not), "appearance" (the edges pass but the object's
  /// surface does not look as it did while tracked) or "creases" (a start
  /// held the bar with the tracking's line model, but not on the frame that
  /// would confirm it with the line model that also holds the model's
  /// creases; `quality` and `correspondences` are then that line model's).
  std::string reason;
  /// With "appearance": the correlation measured and the least accepted.
  double appearance = 0.0;
  double minAppearance = 0.0;
};

struct TrackingStateInfo {
  /// 0 tracked, 1 critical, any other value lost.
  int32_t state = 2;
  /// The line-model cache's frame distance; -1 until the cache measured one.
  double frameDistance = 0.0;
  int32_t numberOfTemplatesDynamic = 0;
  int32_t numberOfTemplatesStatic = 0;
  int32_t numberOfLineModels = 0;
  /// How many looks of the object the tracker remembers (taken along the
  /// confirmed track, see AppearanceMemory).
  int32_t numberOfLooks = 0;
  uint32_t trackingImageWidth = 0;
  uint32_t trackingImageHeight = 0;
  EdgeTrackingValidationResult validation;
  /// Seconds.
  double timeStamp = 0.0;
  /// Set by every tracking step of a pipeline with an auto-init manager;
  /// only the default record lacks it.
  std::optional<AutoInitStatus> autoInit;
  /// Whether the step searched an initial pose; not part of the JSON.
  bool initialising = true;
  /// In ascending model id order.
  std::vector<ModelTrackingInfo> models;
  PoseConditioning poseConditioning;
  bool multiViewSuccessful = false;
  /// Set when the step refused the initial pose it searched.
  std::optional<InitRefusal> initRefusal;
  /// Why a frame with a pose is reported critical: "look" (the object's
  /// surface does not look as remembered), "prediction failed" (the feature
  /// prediction lost the object and the edges found it again), "edge
  /// quality" (the edges' validation failed on this frame or the last one)
  /// or "start unconfirmed" (a start the following frames have not held yet);
  /// empty otherwise.
  std::string criticalReason;
  /// The correlation of the edge pose's look with the remembered one, where
  /// it was measured.
  std::optional<double> appearance;
};

}  // namespace KRV
