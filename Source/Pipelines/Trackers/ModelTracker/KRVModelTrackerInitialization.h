#pragma once

// How the model tracker finds a pose when it has none (at start, after a
// loss, after a reset). One member of the tracking pipeline groups what that
// needs: a second edge-and-depth tracker that only tests candidate poses,
// the auto-init manager with its workspace templates, and the DOT
// re-initialiser with the templates loaded from init data and learned while
// tracking. The initial-pose search gathers candidates from every source
// (the configured init poses, a pose the caller proposes, a pose anchored in
// the world, the auto-init tracker, the DOT templates), tracks them one by
// one and keeps the best validated result.
//
// The member takes no lock of its own: the pipeline calls it from its
// tracking step or, holding its mutex, from commands.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "EdgeAndDepthTracking/KRVCameraView.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreator.h"
#include "EdgeAndDepthTracking/KRVEdgeAndDepthTracker.h"
#include "Managers/KRVAutoInitManager.h"
#include "Managers/KRVAutoInitStatus.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "ModelTracker/KRVDOTReinitializer.h"
#include "ModelTracker/KRVInitPoseSearchSettings.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVModelTrackerConstraint.h"
#include "ModelTracker/KRVTrackingFrame.h"
#include "TrackingFramework/Base/KRVModelMap.h"
#include "TrackingFramework/PoseCalculation/WorkSpace/KRVWorkSpace.h"

namespace KRV {

/// One camera image with its intrinsics and camera pose, as template
/// matching and learning take it.
using SearchFrame = Pipeline::MultiViewFrame::View;

class KW_EXPORT ModelTrackerInitialization {
 public:
  /// Whether the caller would take a valid search result.
  using ResultCheck = std::function<bool(const SimilarityTransform&)>;

  /// `creator` makes the line models of the candidate tracking; `autoInitManager`
  /// may be empty, and then stays so.
  ModelTrackerInitialization(std::unique_ptr<EdgeAndDepthTracking::CorrespondencyCreator> creator,
                             std::unique_ptr<AutoInitManager> autoInitManager);
  /// Waits for a pending line-model creation and for a template learning task.
  ~ModelTrackerInitialization();
  ModelTrackerInitialization(const ModelTrackerInitialization&) = delete;
  ModelTrackerInitialization& operator=(const ModelTrackerInitialization&) = delete;

  /// Tries, in this order: the settings' valid init poses; `callerPose` when
  /// valid; `worldPose` ∘ `worldObjectPose` when the world pose is valid; the
  /// auto-init and DOT candidates (suppressed, sorted by score, at most
  /// `maxTriedCandidates(frames.size())` valid ones, optionally refined;
  /// with the settings' `candidateLineModelsInBackground` only those whose
  /// line models are made, the others' being made in the background;
  /// otherwise those whose line models are made and, in score order, as
  /// many others as `candidateLineModelCreations` allows).
  /// Each try is turned under `constraint` to the world's up direction, then
  /// tracked over all views; the answer is the best valid result that
  /// `acceptable` (when given) accepts, or nothing. Where its line models
  /// would be made now, a detected candidate is first judged by
  /// `worthLineModels` (when given) on its own turned, untracked pose: one
  /// it refuses is not tracked by this search and does not count against
  /// `candidateLineModelCreations`.
  /// Throws InternalError for an empty frame list; failures of the trackers
  /// and of the suppression propagate.
  std::optional<SimilarityTransform> findInitPose(const std::vector<TrackingFrame>& frames,
                                                  const EuclideanTransform& constraintFrame,
                                                  const ModelTrackerConstraint& constraint,
                                                  const EuclideanTransform& worldPose, const ModelMap& sceneModels,
                                                  const InitPoseSearchSettings& settings,
                                                  const std::optional<SimilarityTransform>& callerPose,
                                                  const std::optional<SimilarityTransform>& worldObjectPose,
                                                  const ResultCheck& acceptable = {},
                                                  const ResultCheck& worthLineModels = {});

  /// Makes every running and later search end after the pose it is
  /// tracking, with the best result so far (for an owner that is about to
  /// wait for a search and go). A search also ends so when the thread it
  /// runs on is being stopped (a worker thread's cancellation token).
  void cancelSearches() { searchesCancelled.store(true); }

  /// Learns DOT templates from the frames at the model transform (in the
  /// background unless the settings wait).
  void learn(const std::vector<SearchFrame>& frames, const SimilarityTransform& modelTransform,
             const DOTLearningSettings& settings);

  /// The candidate tracker's line-model creator does its one-time work for
  /// the models (EdgeAndDepthTracker::prepareLineModels).
  void prepareLineModels(const ModelMap& sceneModels, const EdgeAndDepthTracking::TrackingConfiguration& configuration) {
    edgeTracker.prepareLineModels(sceneModels, configuration);
  }

  /// Waits for a pending line-model creation of the candidate tracker and
  /// empties its line-model cache.
  void resetCorrespondences() { edgeTracker.reset(); }
  /// The number of line models the candidate tracker has cached.
  int32_t getCacheSize() const { return edgeTracker.getCacheSize(); }
  /// Reads a line-model cache file into the candidate tracker.
  void readCorrespondenceCache(const std::string& uri, const std::vector<uint32_t>& loadedModelIDs) {
    edgeTracker.readCache(uri, loadedModelIDs);
  }

  /// Loads or learns the workspace templates of the auto-init manager.
  /// LoadingException "Tracker has been started without autoInit
  /// configuration" without a manager.
  void startAutoInit(const std::vector<WorkSpace::Definition>& definitions);
  /// The manager's figures; nothing without a manager.
  std::optional<AutoInitStatus> getAutoInitStatus() const;
  bool hasAutoInitManager() const { return autoInitManager != nullptr; }

  void clearLearnedTemplates() { dotReinitializer.clearLearnedTemplates(); }
  /// Resets the auto-init manager, then empties the learned and the loaded templates.
  void resetInitData();
  void readDOTs(const std::string& uri) { dotReinitializer.readDOTs(uri); }
  void writeDOTs(const std::string& uri) { dotReinitializer.writeDOTs(uri); }
  std::string writeDOTsToData() { return dotReinitializer.writeDOTsToData(); }
  void readDOTsFromData(const uint8_t* data, std::size_t size) { dotReinitializer.readDOTsFromData(data, size); }
  int getNumberOfLearnedTemplates() const { return dotReinitializer.getNumberOfLearnedTemplates(); }
  int getNumberOfLoadedTemplates() const { return dotReinitializer.getNumberOfLoadedTemplates(); }

 private:
  struct Search;

  std::vector<ScoredPose> collectPoseCandidates(const std::vector<TrackingFrame>& frames, const ModelMap& sceneModels,
                                                const InitPoseSearchSettings& settings);
  void evaluateCandidates(Search& search, const std::vector<ScoredPose>& candidates, bool refineCandidates,
                          bool lineModelsInBackground, std::size_t maxLineModelCreations,
                          const ResultCheck& worthLineModels);
  /// Tracks `pose` (with the initialisation's wide coarse-to-fine search
  /// when `wide`, whose result counts only as a valid pose) and keeps the
  /// result when it fits better than the best so far; true when it was kept.
  bool tryPose(Search& search, const SimilarityTransform& pose, bool wide = false);
  /// tryPose for a configured or remembered pose: where the pose as it
  /// stands fits clearly better than where the edges moved it (see
  /// kUnmovedQualityMargin), the unmoved pose is offered instead.
  void tryPoseAndAsItStands(Search& search, const SimilarityTransform& pose);
  EdgeAndDepthTracking::TrackingResult trackPose(Search& search, const SimilarityTransform& pose, bool wide,
                                                 const EdgeAndDepthTracking::TrackingConfiguration& configuration);
  /// Keeps `result` as the search's best where it beats it (see tryPose).
  bool offerResult(Search& search, EdgeAndDepthTracking::TrackingResult result, bool wide);
  /// Whether the search should end before its next pose.
  bool stopRequested() const;

  std::atomic<bool> searchesCancelled{false};

  EdgeAndDepthTracking::EdgeAndDepthTracker edgeTracker;
  std::unique_ptr<AutoInitManager> autoInitManager;
  DOTReinitializer dotReinitializer;
};

/// The DOT learning settings of a tracker configuration: distance twice
/// "keyFrameDistance", angle "keyFrameRotation", divided by "metric"; the
/// learning is waited for when "synchronous", or "staticScene" together with
/// "extendibleTracking", is set.
KW_EXPORT DOTLearningSettings makeDOTLearningSettings(const ModelTrackerConfig& config);

/// Every frame's tracking view, in order.
KW_EXPORT std::vector<EdgeAndDepthTracking::CameraView> toCameraViews(const std::vector<TrackingFrame>& frames);
/// Per frame the small matching image with the view's intrinsics and camera pose.
KW_EXPORT std::vector<SearchFrame> toMatchingFrames(const std::vector<TrackingFrame>& frames);
/// Per frame the tracking image with the view's intrinsics and camera pose.
KW_EXPORT std::vector<SearchFrame> toTrackingImageFrames(const std::vector<TrackingFrame>& frames);

}  // namespace KRV
