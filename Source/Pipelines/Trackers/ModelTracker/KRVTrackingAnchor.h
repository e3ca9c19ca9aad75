#pragma once

// One tracked object of a model-tracker node: its configuration, the
// asynchronous pipeline that tracks it, the result it publishes for the
// current frame, the validation results of its last initialisation and last
// tracking step, its child anchors and whether it is applied at all.
//
// Calling order: construct, load, then apply once per frame with commands,
// attributes and outputs in between, all on one thread at a time. The anchor
// has no lock of its own; its pipeline serialises what reaches it. Every
// operation that needs the pipeline throws InternalError
// "Tracking anchor is not loaded" before load.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVImage.h"
#include "EdgeTracker/KRVEdgeTrackingValidationResult.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "ModelTracker/KRVAnchorTrackingResult.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "ModelTracker/KRVPipelineData.h"
#include "TrackingFramework/Base/KRVModelCache.h"

namespace KRV {

class KW_EXPORT Anchor {
 public:
  /// No pipeline yet, a default result (identity pose, not valid), a default
  /// configuration, no children, enabled, default validation results.
  explicit Anchor(std::shared_ptr<ModelCache> modelCache);
  ~Anchor();
  Anchor(const Anchor&) = delete;
  Anchor& operator=(const Anchor&) = delete;

  /// Stores `config`, builds a new pipeline from it (the old one is
  /// destroyed after waiting for its pending step) and rebuilds `result`
  /// with placeholder images. Answers the issues of the pipeline's
  /// construction; its exceptions pass on and leave the anchor unchanged.
  InitIssueList load(const ModelTrackerConfig& config);

  /// Tracks one frame with the cameras of `config.trackingCameras`. With a
  /// `prior` (camera from model) the frame's initial pose is
  /// prior ∘ relativeInitPose (or the prior alone); the stored configuration
  /// is never changed. The frame's validation goes to `initValidation` when
  /// the step initialised, else to `trackingValidation`. Exceptions of the
  /// step leave result and validations as they were.
  void apply(const PipelineData& data, const std::optional<EuclideanTransform>& prior = std::nullopt);

  /// `result` rebuilt from `config`, then the pipeline's hard reset.
  void resetHard();
  /// The pipeline's soft reset; `result` stays until the next frame.
  void resetSoft();
  void readInitData(const std::string& uri);
  void writeInitData(const std::string& uri);
  void resetInitData();
  /// Stored in the configuration; the pipeline reads it from the next frame.
  void setDeviceOrientation(int32_t orientation);
  /// The configuration's initial pose becomes the extrinsic's transform.
  void setInitPose(const ExtrinsicData& pose);

  /// The configuration's attribute, or the pipeline's. False, without a log
  /// line, for an unsupported name; false with a WARNING for a value out of
  /// range. Other exceptions pass on.
  bool getAttribute(const std::string& name, std::string& value) const;
  /// Sets the attribute in the configuration and in the running pipeline;
  /// its issues are appended to `issues`. Unsupported and out-of-range
  /// names behave as in getAttribute.
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues);

  /// The tracking-state document of the published state and both validations.
  Json::Value getTrackingState() const;
  /// The published pose as a Euclidean transform (translation divided by
  /// the scale), same rotation and validity.
  ExtrinsicData getCameraExtrinsic() const;
  /// World from anchor. With world-scale estimation the pipeline's
  /// estimated world pose, otherwise inverse(cameraFromWorld) ∘ pose as a
  /// Euclidean transform of scale 1; valid exactly when the published pose is.
  SimilarityTransform getWorldFromAnchorTransform(const EuclideanTransform& cameraFromWorld) const;
  /// inverse(cameraFromWorld) ∘ pose as a Euclidean transform, valid exactly
  /// when the published pose is; never the estimated world pose.
  ExtrinsicData getWorldFromAnchorExtrinsic(const EuclideanTransform& cameraFromWorld) const;
  /// The published mapped texture, null when the mapping did not run.
  std::shared_ptr<ImageRGBA> getMappedTexture() const;

  /// The pipeline; throws InternalError "Tracking anchor is not loaded"
  /// before load.
  ModelTrackerPipelineAsync& getPipeline() const;
  bool isLoaded() const { return pipeline != nullptr; }
  /// When loaded, lets the pipeline make the render device it will need, so
  /// that the first frame does not pay for it; never fails.
  void prepareRendering() const;

  std::unique_ptr<ModelTrackerPipelineAsync> pipeline;
  AnchorTrackingResult result;
  ModelTrackerConfig config;
  /// Child anchors in their configured order; not owned.
  std::vector<Anchor*> children;
  bool enabled = true;
  std::shared_ptr<ModelCache> modelCache;
  EdgeTrackingValidationResult initValidation;
  EdgeTrackingValidationResult trackingValidation;
};

}  // namespace KRV
