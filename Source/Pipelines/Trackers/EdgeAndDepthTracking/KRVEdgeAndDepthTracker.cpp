#include "EdgeAndDepthTracking/KRVEdgeAndDepthTracker.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "Base/KRVException.h"
#include "EdgeAndDepthTracking/KRVFacingChange.h"

namespace KRV::EdgeAndDepthTracking {
namespace {

using Answers = std::vector<CorrespondencyCreator::TrackingCorrespondencies>;

/// At most two passes after the first one in a frame.
constexpr int kMaxEdgePasses = 3;

/// A frame whose pose is this far (in the cache's normalised distance, 1 at
/// its tolerance) from the nearest cached line model has the line model of
/// its pose made in the background, for the frame that would otherwise miss
/// the cache and render one itself.
constexpr double kStandbyDistance = 0.5;

/// How near (in the cache's normalised distance, 1 at its tolerance) a
/// cached line model must be to stand in for a new rendering when the faces
/// in view changed between the line model and the pose a pass found.
/// Farther ones, though they show the same faces, left the hand-held test
/// sequences' poses millimetres off for many frames.
constexpr double kFacingSubstituteDistance = 0.7;

std::vector<LineControlPointList> pointerLists(std::vector<LineControlPointCorrespondencyContainer>& containers) {
  std::vector<LineControlPointList> lists(containers.size());
  for (std::size_t i = 0; i < containers.size(); ++i) {
    lists[i].reserve(containers[i].size());
    for (LineControlPointCorrespondency& point : containers[i]) lists[i].push_back(&point);
  }
  return lists;
}

std::vector<LineControlPointCorrespondencyContainer> containersOf(const Answers& answers) {
  std::vector<LineControlPointCorrespondencyContainer> containers;
  containers.reserve(answers.size());
  for (const auto& answer : answers) containers.push_back(answer.correspondences);
  return containers;
}

CorrespondencyCreator::SceneView sceneView(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                                           const SimilarityTransform& pose) {
  CorrespondencyCreator::SceneView scene;
  scene.renderModels = sceneModels;
  scene.cameras.reserve(views.size());
  for (const CameraView& view : views)
    scene.cameras.emplace_back(view.intrinsics, (view.extrinsic * pose).getEuclideanTransform());
  return scene;
}

/// A line model is made ahead where the faces that changed sides between
/// the line model the next frame would take and the pose the motion leads
/// to cover this share of the area that makes a frame render one
/// (kFacingChangeImageShare): a face turning into view grows faster than
/// the motion carried on predicts.
constexpr double kAheadFacingShare = 0.25;

/// Whether the faces that changed sides between the line model's camera and
/// the camera at `pose` cover `share` of the view's image.
bool facesChangedFor(const ModelMap& sceneModels, const CameraView& view,
                     const CorrespondencyCreator::TrackingCorrespondencies& lineModel, const SimilarityTransform& pose,
                     double share = kFacingChangeImageShare) {
  const IntrinsicData& intrinsics = view.intrinsics;
  const double imageArea = static_cast<double>(intrinsics.getWidth()) * intrinsics.getHeight();
  const EuclideanTransform current = (view.extrinsic * pose).getEuclideanTransform();
  return facingChangeArea(sceneModels, lineModel.camera.getExtrinsicData(), current, intrinsics) >= share * imageArea;
}

/// Whether facesChangedFor holds for some view.
bool facesChanged(const ModelMap& sceneModels, const std::vector<CameraView>& views, const Answers& used,
                  const SimilarityTransform& pose) {
  for (std::size_t i = 0; i < views.size() && i < used.size(); ++i)
    if (facesChangedFor(sceneModels, views[i], used[i], pose)) return true;
  return false;
}

template <typename T>
void keepFirst(std::optional<std::vector<T>>& values) {
  if (values && values->size() > 1) values->resize(1);
}

}  // namespace

Answers EdgeAndDepthTracker::lineModelsFacingAsAt(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                                                  const SimilarityTransform& pose,
                                                  const CorrespondencyCreatorAsync::Configuration& creation,
                                                  const PoseCheck& worthRendering) {
  // A cached line model near enough to `pose` whose camera saw the same
  // faces serves as well as a new rendering: a camera shaking about a face
  // that is nearly edge-on turns it in and out of view frame after frame,
  // and the cache then holds a line model for either side.
  const CorrespondencyCreator::SceneView scene = sceneView(sceneModels, views, pose);
  std::optional<Answers> cached = creator.cachedAccepted(
      scene, creation, kFacingSubstituteDistance,
      [&](std::size_t i, const CorrespondencyCreator::TrackingCorrespondencies& candidate) {
        return !facesChangedFor(sceneModels, views[i], candidate, pose);
      });
  if (cached) return std::move(*cached);
  if (worthRendering && !worthRendering(pose)) return {};
  return creator.recreateCorrespondencies(scene, creation);
}

Answers EdgeAndDepthTracker::createLineModels(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                                              const SimilarityTransform& pose,
                                              const CorrespondencyCreatorAsync::Configuration& creation) {
  return creator.createCorrespondencies(sceneView(sceneModels, views, pose), creation);
}

void EdgeAndDepthTracker::updateStatistics(const Answers& answers,
                                           const std::vector<LineControlPointCorrespondencyContainer>& tracked) {
  std::vector<CorrespondencyCache::CorrespondencyKey> keys;
  keys.reserve(answers.size());
  for (const auto& answer : answers) keys.push_back(CorrespondencyCache::CorrespondencyKey::of(answer.camera));
  // The flags of a correspondence id are comparable across frames only
  // while the line models are the same renderings.
  if (keys != statisticsKeys) {
    statistics.clear();
    statisticsKeys = std::move(keys);
  }
  for (const LineControlPointCorrespondencyContainer& container : tracked) statistics.updateStatistics(container);
}

bool EdgeAndDepthTracker::lineModelsReady(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                                          const SimilarityTransform& predictedPose,
                                          const TrackingConfiguration& configuration) {
  const CorrespondencyCreator::SceneView scene = sceneView(sceneModels, views, predictedPose);
  const std::optional<Answers> cached = creator.cachedCorrespondencies(scene, configuration.creation);
  if (!cached) return false;
  // trackViews would render these now (see there).
  if (!configuration.useDepthTracking && !configuration.disablePoseEstimation &&
      facesChanged(sceneModels, views, *cached, predictedPose)) {
    creator.createInBackground(scene, configuration.creation);
    return false;
  }
  return true;
}

TrackingResult EdgeAndDepthTracker::trackViews(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                                               const SimilarityTransform& predictedPose,
                                               const EuclideanTransform& constraintFrame, bool useInit,
                                               const DepthView& depthView,
                                               const TrackingConfiguration& configuration) {
  return trackViewsInPasses(sceneModels, views, predictedPose, constraintFrame, useInit, depthView, configuration, 1);
}

TrackingResult EdgeAndDepthTracker::trackViewsInPasses(const ModelMap& sceneModels,
                                                       const std::vector<CameraView>& views,
                                                       const SimilarityTransform& predictedPose,
                                                       const EuclideanTransform& constraintFrame, bool useInit,
                                                       const DepthView& depthView,
                                                       const TrackingConfiguration& configuration, int maxPasses,
                                                       const PoseCheck& worthRendering) {
  Answers answers = createLineModels(sceneModels, views, predictedPose, configuration.creation);
  if (configuration.perCorrespondenceStatistics) statisticsKeys.resize(answers.size());

  if (configuration.useDepthTracking) {
    std::vector<EuclideanTransform> extrinsics;
    extrinsics.reserve(views.size());
    for (const CameraView& view : views) extrinsics.push_back(view.extrinsic);
    std::vector<std::shared_ptr<DataT__OrientedPoint3DContainer>> pointSets;
    for (const auto& answer : answers)
      if (answer.orientedPoints) pointSets.push_back(answer.orientedPoints);
    return depthTracker.track(configuration, predictedPose, extrinsics, depthView, pointSets);
  }

  // A line model from the cache (or the background) rendered where other
  // faces looked at the camera than at the prediction lacks edges the image
  // shows there: the prediction first gets one that sees the faces seen from
  // it (cached, made ahead, or rendered now).
  if (!configuration.disablePoseEstimation && answers.size() == views.size() &&
      facesChanged(sceneModels, views, answers, predictedPose)) {
    Answers fresh = lineModelsFacingAsAt(sceneModels, views, predictedPose, configuration.creation, worthRendering);
    if (fresh.size() == views.size()) answers = std::move(fresh);
  }

  Answers used = std::move(answers);
  std::vector<LineControlPointCorrespondencyContainer> containers = containersOf(used);
  TrackingResult result =
      edgeTracker.track(configuration, views, pointerLists(containers), predictedPose, constraintFrame, useInit);

  // A face that turned into or out of view since the line model was rendered
  // leaves the model without that face's edges and with a silhouette that is
  // now a crease; the search then pairs them with the wrong image edges and
  // the pose drifts. Such a frame is tracked again, from the pose just found,
  // with line models that see the faces seen from there: cached ones near
  // it, or ones rendered there (and kept in the cache for the frames that
  // follow).
  for (int pass = 1; pass < maxPasses && result.pose.isValid() && !configuration.disablePoseEstimation;
       ++pass) {
    if (!facesChanged(sceneModels, views, used, result.pose)) break;
    Answers fresh = lineModelsFacingAsAt(sceneModels, views, result.pose, configuration.creation, worthRendering);
    if (fresh.size() != views.size()) break;
    std::vector<LineControlPointCorrespondencyContainer> freshContainers = containersOf(fresh);
    TrackingResult again = edgeTracker.track(configuration, views, pointerLists(freshContainers), result.pose,
                                             constraintFrame, useInit);
    // The later pass starts from the first one's pose; its motion is still
    // measured from the prediction.
    if (!again.pose.isValid() || !isMotionPlausible(predictedPose, again.pose, configuration)) break;
    result = std::move(again);
    containers = std::move(freshContainers);
    used = std::move(fresh);
  }
  if (configuration.perCorrespondenceStatistics) updateStatistics(used, containers);
  result.correspondences = std::move(containers);
  result.multiView = false;
  return result;
}

TrackingResult EdgeAndDepthTracker::track(const ModelMap& sceneModels, const std::vector<CameraView>& views,
                                          const SimilarityTransform& predictedPose,
                                          const EuclideanTransform& constraintFrame, bool useInit,
                                          const DepthView& depthView, const EuclideanTransform& worldPose,
                                          const TrackingConfiguration& configuration,
                                          const PoseCheck& worthRendering) {
  TrackingResult first = trackViewsInPasses(sceneModels, views, predictedPose, constraintFrame, useInit, depthView,
                                            configuration, kMaxEdgePasses, worthRendering);
  if (!configuration.useDepthTracking && !configuration.disablePoseEstimation) {
    if (first.pose.isValid()) {
      // Where the line model the next frame would take begins to see other
      // faces than the pose the motion since this frame leads to (carried
      // on), a frame soon renders one before tracking: one is made now in
      // the background, two frames' motion on, where the face turning into
      // view shows more of itself (a line model made where it shows only a
      // sliver of itself held the box demo's poses millimetres off for
      // frames). Otherwise a line model is made ahead where the pose left
      // the cached ones.
      if (lastFramePose) {
        const SimilarityTransform motion = first.pose * lastFramePose->inverse();
        const SimilarityTransform next = motion * first.pose;
        creator.createAhead(sceneView(sceneModels, views, next), sceneView(sceneModels, views, motion * next),
                            configuration.creation, kFacingSubstituteDistance,
                            [&](std::size_t i, const CorrespondencyCreator::TrackingCorrespondencies& candidate) {
                              return !facesChangedFor(sceneModels, views[i], candidate, next,
                                                      kAheadFacingShare * kFacingChangeImageShare);
                            });
      }
      creator.createStandby(sceneView(sceneModels, views, first.pose), configuration.creation, kStandbyDistance);
      lastFramePose = first.pose;
    } else {
      lastFramePose.reset();
    }
  }
  if (!configuration.motionBasedMultiview || !worldPose.isValid() || !first.pose.isValid()) return first;
  if (views.size() >= 2) throw InternalError("Motion based multiview with multiple views per frame is not supported.");
  if (configuration.useDepthTracking) throw InternalError("Motion based multiview with depth tracking is not supported.");
  if (views.empty()) return first;

  const MotionBasedMultiviewParameters& parameters = *configuration.motionBasedMultiview;
  // The history stores camera-from-object poses; with the object static
  // while the history spans, a stored pose composed with the inverse of the
  // current object pose is that view's camera relative to the current one.
  const EuclideanTransform objectPose = first.pose.getEuclideanTransform();
  const MultiViewSelection selection = multiViewHistory.collectViews(views.front(), objectPose, parameters);
  if (selection.views.size() <= 1) return first;

  // The history lists the current view last; the pass wants it first. Pass
  // position 0 is selection position n - 1, position k is selection k - 1.
  const std::size_t count = selection.views.size();
  std::vector<CameraView> passViews;
  passViews.reserve(count);
  passViews.push_back(views.front());
  const EuclideanTransform toCurrent = objectPose.inverse();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    CameraView stored = selection.views[i];
    stored.extrinsic = stored.extrinsic * toCurrent;
    passViews.push_back(std::move(stored));
  }

  TrackingConfiguration reduced = configuration;
  reduced.minNumberOfValidViews = std::min<uint64_t>(reduced.minNumberOfValidViews, count);
  TrackingResult second =
      trackViews(sceneModels, passViews, first.pose, constraintFrame, useInit, depthView, reduced);

  std::vector<bool> succeeded(count, false);
  const auto passValid = [&](std::size_t position) {
    return position < second.cameraValid.size() && second.cameraValid[position];
  };
  succeeded[count - 1] = passValid(0);
  for (std::size_t i = 0; i + 1 < count; ++i) succeeded[i] = passValid(i + 1);
  multiViewHistory.reportResult(second.pose.isValid(), selection.candidateIndices, succeeded, parameters);

  if (!second.pose.isValid()) return first;
  second.multiView = true;
  keepFirst(second.debugImages);
  keepFirst(second.correspondences);
  return second;
}

TrackingResult EdgeAndDepthTracker::validateWithFreshLineModels(const ModelMap& sceneModels,
                                                               const std::vector<CameraView>& views,
                                                               const SimilarityTransform& pose,
                                                               const TrackingConfiguration& configuration) {
  return std::move(withFreshLineModels(sceneModels, views, pose, {pose}, configuration, false).front());
}

TrackingResult EdgeAndDepthTracker::trackWithFreshLineModels(const ModelMap& sceneModels,
                                                            const std::vector<CameraView>& views,
                                                            const SimilarityTransform& pose,
                                                            const TrackingConfiguration& configuration) {
  return std::move(withFreshLineModels(sceneModels, views, pose, {pose}, configuration, true).front());
}

std::vector<TrackingResult> EdgeAndDepthTracker::trackEachWithFreshLineModels(
    const ModelMap& sceneModels, const std::vector<CameraView>& views, const SimilarityTransform& pose,
    const std::vector<SimilarityTransform>& starts, const TrackingConfiguration& configuration) {
  return withFreshLineModels(sceneModels, views, pose, starts, configuration, true);
}

std::vector<TrackingResult> EdgeAndDepthTracker::withFreshLineModels(const ModelMap& sceneModels,
                                                                    const std::vector<CameraView>& views,
                                                                    const SimilarityTransform& pose,
                                                                    const std::vector<SimilarityTransform>& starts,
                                                                    const TrackingConfiguration& configuration,
                                                                    bool move) {
  if (configuration.useDepthTracking)
    throw InternalError("tracking with fresh line models is not implemented for DepthTracker");
  TrackingConfiguration checking = configuration;
  checking.disablePoseEstimation = !move;
  checking.creation.disableCorrespondencyCaching = true;
  // Rendered now (after a background creation still running), kept out of
  // the cache; where a view's line model cannot be made, no pose is valid.
  Answers answers = creator.recreateCorrespondencies(sceneView(sceneModels, views, pose), checking.creation);
  std::vector<TrackingResult> results;
  results.reserve(starts.size());
  EuclideanTransform noConstraint = EuclideanTransform::identity();
  noConstraint.setValid(false);
  for (const SimilarityTransform& start : starts) {
    if (answers.size() != views.size()) {
      TrackingResult refused;
      refused.pose = start;
      refused.pose.setValid(false);
      results.push_back(std::move(refused));
      continue;
    }
    // Each start gets its own copy: tracking writes its hypotheses and
    // inlier flags into the correspondences.
    std::vector<LineControlPointCorrespondencyContainer> containers = containersOf(answers);
    results.push_back(edgeTracker.track(checking, views, pointerLists(containers), start, noConstraint, !move));
  }
  return results;
}

SimilarityTransform EdgeAndDepthTracker::refineInitPose(const ModelMap& sceneModels, const CameraView& view,
                                                        const SimilarityTransform& initialPose,
                                                        const EuclideanTransform& constraintFrame,
                                                        const TrackingConfiguration& configuration) {
  if (configuration.useDepthTracking) throw InternalError("refineInitPose is not implemented for DepthTracker");
  CorrespondencyCreatorAsync::Configuration creation = configuration.creation;
  creation.creator.lineModelRenderSize = 512;
  creation.creator.fitRenderSizeToObject = false;
  creation.disableCorrespondencyCaching = true;
  // Only a synchronous request bypasses the cache; asynchronously the
  // refinement would get the cached (or an empty) line model instead of its
  // own and its 512-pixel rendering would enter the tracking cache.
  creation.synchronous = true;
  const std::vector<CameraView> views{view};
  std::vector<LineControlPointCorrespondencyContainer> containers =
      containersOf(createLineModels(sceneModels, views, initialPose, creation));
  return edgeTracker.refineInitPose(configuration, view, initialPose, constraintFrame, pointerLists(containers));
}

}  // namespace KRV::EdgeAndDepthTracking
