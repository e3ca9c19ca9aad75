#pragma once
// The tracking pipeline behind one tracked object of a model-tracker node:
// the loaded models, the line-model caches of the tracking and of the
// re-initialisation, the DOT and auto-init re-initialisation, the
// feature-point trackers and the short histories of the tracking step.
// Construction loads the configured models through the node's shared model
// cache and reads the init data, line-model data and workspaces the
// configuration names; the storage operations write and read the learned
// init data and line models again.
//
// Not thread-safe: the owning ModelTrackerPipelineAsync serialises every use
// through its mutex.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "ARE/AREShape.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreator.h"
#include "EdgeAndDepthTracking/KRVEdgeAndDepthTracker.h"
#include "EdgeTracker/KRVEdgeTrackingValidationResult.h"
#include "EdgeTracker/KRVPoseConditioning.h"
#include "KLTTracker/KRVKLTCorrespondenceTrackers.h"
#include "KLTTracker/KRVKLTModel.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "ModelTracker/KRVAppearanceMemory.h"
#include "ModelTracker/KRVFoldShadedScene.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVModelTrackerInitialization.h"
#include "ModelTracker/KRVModelTrackerPipelineResult.h"
#include "ModelTracker/KRVPipelineData.h"
#include "ModelTracker/KRVPoseDelayLine.h"
#include "ModelTracker/KRVScalingEstimator.h"
#include "ModelTracker/KRVTrackingFrame.h"
#include "ModelTracker/KRVTrackingStateHistory.h"
#include "ModelTracker/KRVTrackingStateInfo.h"
#include "ModelTracker/KRVTrackingStatus.h"
#include "Pipelines/KRVJsonAndBinaryData.h"
#include "Rendering/KRVExternalRendering.h"
#include "TrackingFramework/Base/KRVModelCache.h"
#include "TrackingFramework/Base/KRVModelMap.h"
#include "TrackingFramework/Base/KRVQualityGrid.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

namespace KRV {

class KW_EXPORT ModelTrackerPipeline {
 public:
  using PipelineResult = ModelTrackerPipelineResult;
  using CorrespondenceSets = std::vector<LineControlPointCorrespondencyContainer>;

  /// What the pose estimate of one tracking step hands to its bookkeeping.
  struct PoseEstimate {
    /// Absent when the frame has no pose and no initPose is configured.
    std::optional<SimilarityTransform> pose;
    TrackingStatus status = TrackingStatus::NoPose;
    /// The edge tracking ran in initialisation mode.
    bool initialising = true;
    PoseConditioning poseConditioning;
    DebugImages debugImages;
    /// The texture mapping's image, converted to RGBA; null when it did not run.
    std::shared_ptr<ImageRGBA> mappedTexture;
    std::optional<CorrespondenceSets> correspondenceSets;
    bool multiViewSuccessful = false;
    /// Set when the step searched an initial pose and refused the one it found.
    std::optional<InitRefusal> initRefusal;
    /// Why a frame with a pose is reported critical ("" when tracked or lost).
    std::string criticalReason;
    /// The look of the frame's edge pose against the remembered one, where
    /// it was measured.
    std::optional<double> appearance;
  };

  /// Builds the members, loads the configured models into the scene, then
  /// reads the configured init data, line-model data and workspaces.
  /// - A model file that cannot be loaded throws IssueException 301 "Could
  ///   not load file <uri> : <reason>" (info the uri); other failures of a
  ///   model entry pass unchanged.
  /// - Implausible model dimensions add issue 302 and loading goes on.
  /// - A missing init-data, line-model companion or line-model file is
  ///   logged as a WARNING and skipped; every other failure of the reads and
  ///   of the workspaces passes.
  ModelTrackerPipeline(const ModelTrackerConfig& config, std::shared_ptr<ModelCache> modelCache,
                       InitIssueList& issues);
  ~ModelTrackerPipeline();
  ModelTrackerPipeline(const ModelTrackerPipeline&) = delete;
  ModelTrackerPipeline& operator=(const ModelTrackerPipeline&) = delete;

  /// Makes the process's render device ahead of the first frame when this
  /// pipeline renders its own line models and has models: making it (the driver, the
  /// off-screen context, every shader) costs far more than a frame. Then the
  /// tracking and the re-initialisation line-model creators each render the
  /// models once (with the settings of the configuration the pipeline was
  /// made with), so that their render targets, the driver's compiled shader
  /// programs and the models' device buffers are made before the first
  /// frame too; these renders enter no cache. Called before the first
  /// frame, by the thread that tracks or while none is tracked. Never
  /// fails; a device that cannot be made, or a render that fails, is left
  /// to the first frame.
  void prepareRendering();

  /// Writes the init data to `uri`, stamped with the UTC time and ".binz"
  /// unless it already ends in ".binz"; with "lineModelPersistence" the
  /// tracking line models are written first into the init data's
  /// "_lineModels" companion file. The stamped name is logged at DEBUG.
  void writeInitData(const std::string& uri, const ModelTrackerConfig& config);
  /// Reads the init data of `uri` into the loaded templates; with
  /// "lineModelPersistence" then the companion file's line models into both
  /// caches, against the scene's active model ids.
  void readInitData(const std::string& uri, const ModelTrackerConfig& config);
  /// Resets the auto-init manager, then drops the learned and the loaded
  /// templates; the line models stay.
  void resetInitData();
  /// Writes the tracking line models to exactly `uri`.
  void writeLineModelData(const std::string& uri) const;
  /// Reads the line models of `uri` into the re-initialisation cache, then
  /// into the tracking cache, against the scene's active model ids.
  void readLineModelData(const std::string& uri);
  /// The init data as zlib-compressed bytes, the content of a ".binz" file
  /// (the learned templates are merged into the loaded ones first).
  std::string getInitData();
  /// Replaces the loaded templates by those of zlib-compressed bytes.
  void setInitData(const uint8_t* data, std::size_t size);

  /// One tracking step over the prepared frames of the selected cameras
  /// (camera 0 is the reference): the soft-reset decision, the pose
  /// estimate, the status code pushed into the history and the state info.
  /// The result's pose is the object's pose in the SLAM world, valid unless
  /// the status is NoPose. `slamPose` is the reference camera's
  /// camera-from-world pose of the external SLAM source (the identity, valid,
  /// without one; not valid when the source delivered nothing). Throws
  /// InternalError for an empty frame list; failures of the stages pass, and
  /// then neither the history nor `lastTracking` changes.
  PipelineResult trackFrame(const ModelTrackerConfig& config, const std::vector<TrackingFrame>& frames,
                            const EuclideanTransform& slamPose);
  /// The pose of one step: the prior, the initial-pose search when the
  /// newest status is not tracked or critical, the up-vector alignment, the
  /// KLT prediction, the edge tracking, the texture mapping, the prediction
  /// step and the status code.
  PoseEstimate estimatePose(const ModelTrackerConfig& config, const std::vector<TrackingFrame>& frames,
                            const EuclideanTransform& slamPose);
  /// The state record of a step from the caches, the template counts, the
  /// working validation, the auto-init status and the scene's models.
  TrackingStateInfo makeTrackingStateInfo(uint32_t width, uint32_t height, int32_t state, bool initialising,
                                          const PoseConditioning& poseConditioning, bool multiViewSuccessful,
                                          double timeStamp) const;
  /// Forgets the tracking memory: the last pose, the KLT models, the working
  /// validation (back to its default), the status history and the scale
  /// estimation.
  void resetSoft();
  /// Drops the scale estimation's views; the world transform is marked not
  /// valid.
  void resetScaleEstimation();
  /// After the edge tracking of a frame: learns templates from steadily
  /// tracked frames, anchors the pose in the SLAM world (with the scale
  /// estimate when enabled), re-seeds the KLT models at the edge tracking's
  /// control points and keeps the pose delay line. An invalid pose settles
  /// the delay line and resets the KLT models once the feature prediction
  /// alone has carried the maximum number of frames. Throws InternalError
  /// "MultiView tracking with scaling estimation is not supported." for scale
  /// estimation over more than one camera (after the learning). The
  /// correspondence sets (one per camera, absent when the edge tracking made
  /// none) are read, not changed; they are taken by reference because the
  /// re-seeding points at their elements.
  void updatePredictors(const ModelTrackerConfig& config, const SimilarityTransform& pose,
                        const EuclideanTransform& slamPose, const std::vector<TrackingFrame>& frames,
                        std::optional<CorrespondenceSets>& correspondenceSets);
  /// Re-seeds the KLT models at the pose (the visible surface's corners, and
  /// the edge tracking's control points where there are correspondence
  /// sets), as updatePredictors does for a tracked pose; nothing without the
  /// feature prediction.
  void seedFeatures(const ModelTrackerConfig& config, const SimilarityTransform& pose,
                    const std::vector<TrackingFrame>& frames, std::optional<CorrespondenceSets>& correspondenceSets);

  const std::optional<SimilarityTransform>& getLastTracking() const { return lastTracking; }
  const TrackingStateHistory& getStateHistory() const { return stateHistory; }
  const PoseDelayLine& getPoseDelay() const { return poseDelay; }
  const SimilarityTransform& getWorldScaleTransform() const { return worldScaleTransform; }
  const EdgeTrackingValidationResult& getValidation() const { return validation; }
  const std::vector<std::shared_ptr<KLTModel>>& getKLTModels() const { return kltModels; }
  const QualityGrid& getQualityGrid() const { return qualityGrid; }

  // Command backends: what the model tracker's commands and attributes do
  // to the pipeline. ModelTrackerPipelineAsync calls each of them under its
  // mutex. Every operation that changes what the models look like leaves
  // both line-model caches empty, so the next steps render them again.

  /// The soft reset, then: both line-model caches emptied (a pending
  /// creation waited for and dropped), the learned DOT templates dropped
  /// (the loaded ones stay), the tracking's per-correspondence statistics
  /// released and the pose delay line emptied.
  void resetHard();
  /// Empties both line-model caches.
  void resetHypotheses();
  /// Loads or learns the workspace templates of the auto-init manager.
  void setWorkSpaces(const std::vector<WorkSpace::Definition>& definitions);
  /// Sets the provider to the registered callback handle in the command's
  /// binary part (see ExternalRendering::setProviderHandle): the dispatcher
  /// hands the command over unread, so the handle is checked in one place.
  /// Throws CommandInternalProblem (702) "Called command without binary
  /// part." without a binary part, CommandInvalidParameter (703) for a part
  /// that is no registered handle; the provider then stays unchanged.
  void setBoundingBoxProvider(const JsonAndBinaryDataCommandDescription& command);
  void setImageProvider(const JsonAndBinaryDataCommandDescription& command);

  /// The box of the enabled models; the empty box (minima +FLT_MAX, maxima
  /// -FLT_MAX) without any.
  ARE::BoundingBox getBoundingBox() const;

  /// Apply the properties to every model / to the named models / to the
  /// named model. Both caches are emptied when a change affects rendering;
  /// an unknown name throws ModelNotFoundException (earlier entries of the
  /// list stay applied).
  void setModelPropertiesForAll(const ModelPropertiesUpdate& properties, InitIssueList& issues);
  void setMultipleModelProperties(const std::vector<NamedModelPropertiesUpdate>& properties, InitIssueList& issues);
  void setModelProperties(const NamedModelPropertiesUpdate& properties, InitIssueList& issues);
  /// One object per model in name order: its properties and "name".
  Json::Value getModelProperties() const;
  /// Adds the model through the model cache (a default name when the
  /// properties have none), checks the models' size against `metric`
  /// (issue 302) and empties both caches. Returns the model's name. A model
  /// that cannot be loaded throws and leaves the scene as it was.
  std::string addModel(const NamedModelPropertiesUpdate& properties, double metric, InitIssueList& issues);
  /// Adds the models of `param`'s "models" with their geometry in the binary
  /// block, checks the size and empties both caches. Returns (name, uri) per
  /// added model; on a failing entry the earlier ones stay and it throws.
  std::vector<std::pair<std::string, std::string>> addModelData(const Json::Value& param, const void* data,
                                                                std::size_t size, double metric,
                                                                InitIssueList& issues);
  /// Remove every model / the named one (an unknown name removes nothing);
  /// both caches are emptied either way.
  void removeAllModels();
  void removeModel(const std::string& name);
  /// {"models": [...]} with each model's properties, "name" and "shape",
  /// the geometry as the binary part.
  JsonAndBinaryData getAllModelData() const;
  /// The same for one model; ModelNotFoundException for an unknown name.
  JsonAndBinaryData getModelData(const std::string& name) const;
  /// The only model's URI; "" without models; std::runtime_error "More than
  /// one model loaded, modelURI cannot be used." with more than one.
  std::string getModelURI() const;
  /// Replaces every model by one model of that URI under a generated name,
  /// checks the size and empties both caches. A model that cannot be loaded
  /// throws and leaves the scene without models.
  void setModelURI(const std::string& uri, double metric, InitIssueList& issues);
  /// True when an enabled model that is not an occluder carries a texture.
  bool hasTexturedModel() const { return scene->hasTexturedModel(); }

  const std::shared_ptr<ModelMap>& getScene() const { return scene; }
  const std::shared_ptr<ExternalRendering::BoundingBoxProvider>& getBoundingBoxProvider() const {
    return boundingBoxProvider;
  }
  const std::shared_ptr<ExternalRendering::ImageProvider>& getImageProvider() const { return imageProvider; }
  const EdgeAndDepthTracking::EdgeAndDepthTracker& getEdgeTracker() const { return edgeTracker; }
  const ModelTrackerInitialization& getReinitialization() const { return reinitialization; }
  ModelTrackerInitialization& getReinitialization() { return reinitialization; }

 private:
  void loadModels(const ModelTrackerConfig& config, InitIssueList& issues);
  void readConfiguredData(const ModelTrackerConfig& config);
  /// Waits for and drops a pending line-model creation, then empties the
  /// cache: the tracking cache first, then the re-initialisation cache.
  void clearLineModels();

  /// The models keyed by name; shared with the auto-init manager.
  std::shared_ptr<ModelMap> scene;
  /// The node's model cache, shared by all its pipelines.
  std::shared_ptr<ModelCache> modelCache;
  /// The Lucas-Kanade trackers of the feature points: translation
  /// LKOpticalFlow(8, 0.03) and LKOpticalFlowAffineBI_Trans(8, 1, 0.03).
  KLTReacquiringTracker kltTrackers;
  /// One feature model per camera, filled by the tracking step.
  std::vector<std::shared_ptr<KLTModel>> kltModels;
  /// The tracking line models: their creator, the pose-keyed cache and the
  /// pending background creation, with the edge and depth tracking over them.
  EdgeAndDepthTracking::EdgeAndDepthTracker edgeTracker;
  /// The host's renders for the external edge shader; empty callbacks until
  /// the host registers its providers.
  std::shared_ptr<ExternalRendering::BoundingBoxProvider> boundingBoxProvider;
  std::shared_ptr<ExternalRendering::ImageProvider> imageProvider;
  /// The pose of the last step; absent after a soft reset and after a step
  /// without pose and without initPose.
  std::optional<SimilarityTransform> lastTracking;
  /// Counts the tracked correspondences per voxel ("qualityGrid").
  QualityGrid qualityGrid;
  TrackingStateHistory stateHistory{1000};
  PoseDelayLine poseDelay{10};
  ScalingEstimator scalingEstimator{10};
  /// The tracking step's working validation.
  EdgeTrackingValidationResult validation;
  /// The scaled world transform of the scale estimation; the identity with
  /// scale 1, not valid, until estimated.
  SimilarityTransform worldScaleTransform;
  /// The re-initialisation line models, the auto-init manager and the DOT
  /// re-initialiser.
  ModelTrackerInitialization reinitialization;
  /// The default validation a soft reset restores.
  const EdgeTrackingValidationResult initialValidation;
  /// No host renders the line models ("useExternalEdgeShader" off).
  const bool rendersLineModels;
  /// The line-model settings of the configuration the pipeline was made
  /// with, for prepareRendering.
  const EdgeAndDepthTracking::TrackingConfiguration preparedLineModelSettings;
  /// Whether the steps since the last tracked one refused their initial
  /// pose: the log gets one warning per such run of frames.
  bool refusingInit = false;
  /// Whether the last step's edge validation refused its pose: a pose the
  /// edges give right after such a step is held back a frame.
  bool edgesFailedBefore = false;
  /// Whether the last step's edges gave a pose that was held back: the
  /// next step confirms it only when its edges follow the prediction.
  bool heldBackBefore = false;
  /// How many more frames must hold the last accepted start (a start from
  /// the configured pose or the search, without a tracked frame before it)
  /// before it is reported tracked; 0 once confirmed.
  int32_t startConfirmationsDue = 0;
  /// The edges' poses of the last frames, oldest first, each with the
  /// motion the feature prediction measured from it to the next frame (see
  /// the tracking step's walk away from the features); cleared where the
  /// edges fail, at a start, and where the creases hold the newest pose.
  std::deque<std::pair<SimilarityTransform, SimilarityTransform>> edgeWalk;
  /// Whether a pose found again after a loss still waits for the creases
  /// to hold it before it may be reported tracked.
  bool creasesOwed = false;
  /// The step from which the creases are owed.
  int64_t creasesOwedStep = std::numeric_limits<int64_t>::min() / 2;
  /// The step whose creases last held its pose (see the tracking step).
  int64_t creasesHeldStep = std::numeric_limits<int64_t>::min() / 2;
  /// The step that last tracked the creases.
  int64_t creasesCheckedStep = std::numeric_limits<int64_t>::min() / 2;
  /// Whether the creases' doubt stood on the last step.
  bool creasesDoubtBefore = false;
  /// The models as the creases' line model renders them: fold-shaded, so
  /// that its creases are the model's real folds.
  FoldShadedScene foldShadedScene{kConfirmingFoldDegrees};
  /// The object's look while tracked: a pose must show it to be reported
  /// tracked. Kept over soft resets (it is what tells the object from a
  /// distractor after a loss), cleared by hard ones.
  AppearanceMemory appearance;
  /// The poses of the last frames reported tracked, newest last, with the
  /// number of the step that reported each: for some frames after a loss
  /// the initial-pose search also starts from the newest and from where the
  /// camera's motion over them carries it. Kept over soft resets, as the
  /// look is, cleared by hard ones.
  std::deque<std::pair<int64_t, SimilarityTransform>> confirmedTrack;
  /// The number of the current step (counted from 0).
  int64_t stepNumber = -1;
};

/// A new line-model creator for the pipeline: with "useExternalEdgeShader"
/// one that asks the pipeline's image and bounding-box providers, else one
/// that renders the scene's models itself. Every call makes a new creator,
/// so no two caches share one.
KW_EXPORT std::unique_ptr<EdgeAndDepthTracking::CorrespondencyCreator> makeCorrespondencyCreator(
    const ModelTrackerPipeline& pipeline, const ModelTrackerConfig& config);

}  // namespace KRV
