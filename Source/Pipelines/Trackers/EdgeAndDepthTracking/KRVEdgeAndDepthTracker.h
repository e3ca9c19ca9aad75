#pragma once

// The model tracker's per-frame edge-and-depth step. For the predicted pose
// it takes each camera view's line model from the pose-keyed cache (made now
// or in the background), then either searches the image edges, optimises
// and validates the pose (edge path) or refines it against a depth image
// (depth path). When faces of the model turned into or out of view between
// the line model's camera and the pose found, a frame's edge path tracks once
// or twice more from that pose with line models rendered there. After a
// frame, line models are made in the background for the next one where its
// motion carried on turns a face into or out of view, or where the pose left
// the cached ones. With a world pose from an external source, a successful
// single-view frame is tracked once more together with earlier views of the
// object (motion-based multi-view). Per-correspondence inlier statistics are
// kept while the line models stay the same.
//
// Not re-entrant: one thread (the model tracker's) uses a tracker at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Base/KRVExport.h"
#include "EdgeAndDepthTracking/KRVCameraView.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCache.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorAsync.h"
#include "EdgeAndDepthTracking/KRVDepthTracker.h"
#include "EdgeAndDepthTracking/KRVEdgeTracker.h"
#include "EdgeAndDepthTracking/KRVMultiViewFrameHistory.h"
#include "EdgeAndDepthTracking/KRVTrackingConfiguration.h"
#include "EdgeAndDepthTracking/KRVTrackingResult.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "TrackingFramework/Base/KRVModelMap.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyStatisticsStore.h"

namespace KRV::EdgeAndDepthTracking {

class KW_EXPORT EdgeAndDepthTracker {
 public:
  /// Whether a pose is worth rendering a line model for.
  using PoseCheck = std::function<bool(const SimilarityTransform&)>;

  /// One frame: `trackViews` on the frame's views, then, when the
  /// configuration has multi-view settings, `worldPose` is valid and the pose
  /// was found, a second pass over the current view and earlier views from
  /// the history. Throws InternalError (after the first pass) for multi-view
  /// with more than one view per frame or with depth tracking.
  /// `worthRendering`, when set, is asked before the edge path renders a line
  /// model for a pose whose faces changed (no cached one serving): refused,
  /// nothing is rendered, and the frame keeps the line models (before
  /// tracking) or the pose (after it) it has.
  TrackingResult track(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                       const SimilarityTransform& predictedPose, const EuclideanTransform& constraintFrame,
                       bool useInit, const DepthView& depthView, const EuclideanTransform& worldPose,
                       const TrackingConfiguration& configuration, const PoseCheck& worthRendering = {});

  /// One pass over a set of views: their line models at the predicted pose,
  /// then the edge or the depth path. Candidate poses of a search use it;
  /// only `track` adds the passes at the found pose.
  TrackingResult trackViews(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                            const SimilarityTransform& predictedPose, const EuclideanTransform& constraintFrame,
                            bool useInit, const DepthView& depthView, const TrackingConfiguration& configuration);

  /// Whether `trackViews` at `predictedPose` would find every view's line
  /// model made: cached, and (on the edge path) rendered where the same
  /// faces look at the camera. When not, the missing line models are made on
  /// a background task (one creation at a time) for a later call and the
  /// answer is false; nothing is rendered on the calling thread.
  bool lineModelsReady(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                       const SimilarityTransform& predictedPose, const TrackingConfiguration& configuration);

  /// The edge path's verdict on `pose` as it stands (searched and
  /// validated with the initialisation's bar, never moved) against line
  /// models rendered now with `configuration`'s creation settings, uncached,
  /// so that line models of other rendering settings than the tracking's do
  /// not enter the tracking cache (made after a background creation still
  /// running). Where a view's line model cannot be made, the pose returned
  /// is not valid. InternalError with depth tracking; the statistics are not
  /// touched.
  TrackingResult validateWithFreshLineModels(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                                             const SimilarityTransform& pose,
                                             const TrackingConfiguration& configuration);
  /// As validateWithFreshLineModels, but the pose is tracked from as a
  /// tracking step tracks (moved, and judged by the tracking bar): where
  /// those line models hold other edges than the tracking's (a model's
  /// creases), how far they move a pose says whether its fit is theirs.
  TrackingResult trackWithFreshLineModels(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                                          const SimilarityTransform& pose, const TrackingConfiguration& configuration);
  /// As trackWithFreshLineModels from each of `starts` in turn, against
  /// line models rendered once at `pose` (one result per start, in order):
  /// whether poses near a fit are pulled back onto it tells a sharp best of
  /// the edges from a fit that slides (an outline matched by a wrong pose).
  std::vector<TrackingResult> trackEachWithFreshLineModels(const ModelMap& sceneModels,
                                                           const std::vector<CameraView>& views,
                                                           const SimilarityTransform& pose,
                                                           const std::vector<SimilarityTransform>& starts,
                                                           const TrackingConfiguration& configuration);

  /// Refines an initial pose against one view with a freshly rendered,
  /// uncached line model at 512 pixels. Edge path only (InternalError with
  /// depth tracking); the statistics are not touched.
  SimilarityTransform refineInitPose(const ModelMap& sceneModels, const CameraView& view,
                                     const SimilarityTransform& initialPose, const EuclideanTransform& constraintFrame,
                                     const TrackingConfiguration& configuration);

  /// The line-model creator's one-time work for the models (see
  /// CorrespondencyCreatorAsync::prepare).
  void prepareLineModels(const ModelMap& sceneModels, const TrackingConfiguration& configuration) {
    creator.prepare(sceneModels, configuration.creation);
  }
  /// Waits for a pending line-model creation, drops it and empties the cache.
  void reset() {
    creator.reset();
    lastFramePose.reset();
  }
  int32_t getCacheSize() const { return creator.getCacheSize(); }
  double getLastCacheDistance() const { return creator.getLastCacheDistance(); }
  std::set<uint32_t> getModelIDs() const { return creator.getModelIDs(); }
  void writeCache(const std::string& uri) const { creator.writeCache(uri); }
  void readCache(const std::string& uri, const std::vector<uint32_t>& loadedModelIDs) {
    creator.readCache(uri, loadedModelIDs);
  }
  void setCreator(std::unique_ptr<CorrespondencyCreator> newCreator) { creator.setCreator(std::move(newCreator)); }
  /// Releases the per-correspondence statistics kept for the current line
  /// models; the next frame starts counting anew.
  void clearStoredData() {
    statistics.clear();
    statisticsKeys.clear();
  }
  /// Empties the multi-view history and its failure count.
  void resetMultiViewHistory() { multiViewHistory = MultiViewFrameHistory(); }
  const CorrespondencyStatisticsStore& getStatistics() const { return statistics; }
  const MultiViewFrameHistory& getMultiViewHistory() const { return multiViewHistory; }

 private:
  /// Line models rendered now at `pose` with `configuration`'s creation
  /// settings, uncached; each start tracked from them (`move`) or validated
  /// as it stands with the initialisation's bar.
  std::vector<TrackingResult> withFreshLineModels(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                                                  const SimilarityTransform& pose,
                                                  const std::vector<SimilarityTransform>& starts,
                                                  const TrackingConfiguration& configuration, bool move);
  /// `trackViews`, then on the edge path up to maxPasses - 1 more passes at
  /// the found pose while faces changed sides since the line models'
  /// cameras.
  TrackingResult trackViewsInPasses(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                                    const SimilarityTransform& predictedPose, const EuclideanTransform& constraintFrame,
                                    bool useInit, const DepthView& depthView,
                                    const TrackingConfiguration& configuration, int maxPasses,
                                    const PoseCheck& worthRendering = {});
  /// Line models of the views that show the faces the views show at `pose`:
  /// cached (or made ahead) ones near enough to it when there is one for
  /// every view, otherwise ones made at `pose` now (empty when none could be
  /// made, or when `worthRendering` refuses `pose`).
  std::vector<CorrespondencyCreator::TrackingCorrespondencies> lineModelsFacingAsAt(
      const ModelMap& sceneModels, const std::vector<CameraView>& views, const SimilarityTransform& pose,
      const CorrespondencyCreatorAsync::Configuration& creation, const PoseCheck& worthRendering);
  /// The line models of the views at the predicted pose.
  std::vector<CorrespondencyCreator::TrackingCorrespondencies> createLineModels(
      const ModelMap& sceneModels, const std::vector<CameraView>& views, const SimilarityTransform& pose,
      const CorrespondencyCreatorAsync::Configuration& creation);
  /// Keeps the statistics while the line models' keys stay exactly the
  /// same, empties them otherwise, then counts this frame's inlier flags.
  void updateStatistics(const std::vector<CorrespondencyCreator::TrackingCorrespondencies>& answers,
                        const std::vector<LineControlPointCorrespondencyContainer>& tracked);

  CorrespondencyCreatorAsync creator;
  CorrespondencyStatisticsStore statistics;
  std::vector<CorrespondencyCache::CorrespondencyKey> statisticsKeys;
  EdgeTracker edgeTracker;
  DepthTracker depthTracker;
  MultiViewFrameHistory multiViewHistory;
  /// The pose `track` found on the edge path in its last call, if it found one.
  std::optional<SimilarityTransform> lastFramePose;
};

}  // namespace KRV::EdgeAndDepthTracking
