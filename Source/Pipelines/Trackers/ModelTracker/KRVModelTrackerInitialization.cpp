#include "ModelTracker/KRVModelTrackerInitialization.h"

#include <algorithm>
#include <utility>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVPoseHelpers.h"
#include "ModelTracker/KRVAlignUpVectorAction.h"
#include "ModelTracker/KRVInitPoseCandidates.h"
#include "ModelTracker/KRVPoseOffset.h"
#include "VFS/VFSTransferCancellation.h"

namespace KRV {

namespace {

// How the search matches the DOT re-initialiser's templates: the matching
// defaults with the similarity threshold 0.76.
DOTTracker::DOTTrackerParameters makeReinitMatchingParameters() {
  DOTTracker::DOTTrackerParameters parameters;
  parameters.rotation = 0;
  parameters.gradientThreshold = 14;
  parameters.scaleLevels = 4;
  parameters.scaleMethod = 0;
  parameters.threshold = 0.76f;
  parameters.maxScaleRatio = 0.0f;
  parameters.singleThreaded = false;
  return parameters;
}

FloatBox toFloatBox(const ARE::BoundingBox& box) { return {box[0], box[1], box[2], box[3], box[4], box[5]}; }

}  // namespace

// The state of one search. It copies everything it uses except the
// candidate tracker, whose line-model cache persists between searches.
struct ModelTrackerInitialization::Search {
  Search(const std::vector<TrackingFrame>& frames, const EuclideanTransform& constraintFrame,
         const ModelTrackerConstraint& constraint, const EuclideanTransform& worldPose, const ModelMap& sceneModels,
         const EdgeAndDepthTracking::TrackingConfiguration& settingsConfiguration)
      : sceneModels(sceneModels),
        constraintFrame(constraintFrame),
        constraint(constraint),
        worldPose(worldPose),
        views(toCameraViews(frames)),
        depthView{frames.front().pointImage, frames.front().depthIntrinsic, frames.front().depthImageFromDevice},
        configuration(settingsConfiguration) {
    bestPose.setValid(false);
    // Candidates are tried one after the other: their line models are made
    // now, and the search draws no debug images.
    configuration.creation.synchronous = true;
    configuration.debug = false;
  }

  /// The pose a candidate is tracked from: turned so that a rotationally
  /// symmetric model's up axis follows the world's up direction.
  SimilarityTransform predict(const SimilarityTransform& pose) const {
    return AlignUpVectorAction::rotateToAlignUpVector(pose, worldPose, constraint);
  }

  // The best result so far: the first fields of a tracking result.
  SimilarityTransform bestPose = SimilarityTransform::identity();
  EdgeTrackingValidationResult bestValidation;
  std::vector<bool> bestCameraValid;
  PoseConditioning bestConditioning;

  const ModelMap& sceneModels;
  EuclideanTransform constraintFrame;
  ModelTrackerConstraint constraint;
  EuclideanTransform worldPose;
  std::vector<EdgeAndDepthTracking::CameraView> views;
  EdgeAndDepthTracking::DepthView depthView;
  EdgeAndDepthTracking::TrackingConfiguration configuration;
  /// Empty: every valid result may win.
  ResultCheck acceptable;
};

ModelTrackerInitialization::ModelTrackerInitialization(
    std::unique_ptr<EdgeAndDepthTracking::CorrespondencyCreator> creator,
    std::unique_ptr<AutoInitManager> autoInitManager)
    : autoInitManager(std::move(autoInitManager)) {
  if (creator) edgeTracker.setCreator(std::move(creator));
}

ModelTrackerInitialization::~ModelTrackerInitialization() = default;

std::optional<SimilarityTransform> ModelTrackerInitialization::findInitPose(
    const std::vector<TrackingFrame>& frames, const EuclideanTransform& constraintFrame,
    const ModelTrackerConstraint& constraint, const EuclideanTransform& worldPose, const ModelMap& sceneModels,
    const InitPoseSearchSettings& settings, const std::optional<SimilarityTransform>& callerPose,
    const std::optional<SimilarityTransform>& worldObjectPose, const ResultCheck& acceptable,
    const ResultCheck& worthLineModels) {
  if (frames.empty()) throw InternalError("ModelTrackerInitialization::findInitPose: no frame to search in");

  // Every pose costs one edge tracking over all views; a stop asked for
  // meanwhile is honoured between poses, with the best result so far.
  Search search(frames, constraintFrame, constraint, worldPose, sceneModels, settings.configuration);
  search.acceptable = acceptable;
  const auto finish = [&]() -> std::optional<SimilarityTransform> {
    if (!search.bestPose.isValid()) return std::nullopt;
    return search.bestPose;
  };
  for (const EuclideanTransform& initPose : settings.initPoses) {
    if (stopRequested()) return finish();
    if (initPose.isValid()) tryPoseAndAsItStands(search, SimilarityTransform(initPose, 1.0));
  }
  if (stopRequested()) return finish();
  if (callerPose && callerPose->isValid()) tryPoseAndAsItStands(search, *callerPose);
  if (worldPose.isValid() && worldObjectPose) tryPose(search, SimilarityTransform(worldPose, 1.0) * *worldObjectPose);

  if (stopRequested()) return finish();
  evaluateCandidates(search, collectPoseCandidates(frames, sceneModels, settings), settings.refineCandidates,
                     settings.candidateLineModelsInBackground, settings.candidateLineModelCreations,
                     worthLineModels);

  if (!search.bestPose.isValid()) return std::nullopt;
  return search.bestPose;
}

std::vector<ScoredPose> ModelTrackerInitialization::collectPoseCandidates(const std::vector<TrackingFrame>& frames,
                                                                          const ModelMap& sceneModels,
                                                                          const InitPoseSearchSettings& settings) {
  std::vector<ScoredPose> candidates;
  if (autoInitManager)
    candidates = autoInitManager->getAutoInitTracker()->autoInit(toTrackingImageFrames(frames),
                                                                 settings.autoInitRotation);
  if (dotReinitializer.getNumberOfLoadedTemplates() >= 2 || dotReinitializer.getNumberOfLearnedTemplates() >= 2) {
    std::vector<ScoredPose> matches =
        dotReinitializer.detectPoses(toMatchingFrames(frames), makeReinitMatchingParameters());
    candidates.insert(candidates.end(), matches.begin(), matches.end());
  }

  if (settings.reduceCandidates && !candidates.empty()) {
    std::vector<PoseCandidate> poses;
    poses.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) poses.push_back({candidates[i].pose, i});
    const std::vector<PoseCandidate> kept = selectDistinctPoses(
        poses, toFloatBox(computeModelsBoundingBox(sceneModels)), settings.symmetryInvariants);
    std::vector<ScoredPose> reduced;
    reduced.reserve(kept.size());
    for (const PoseCandidate& k : kept) reduced.push_back(candidates[k.userValue]);
    candidates = std::move(reduced);
  }

  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const ScoredPose& a, const ScoredPose& b) { return a.score > b.score; });
  return candidates;
}

void ModelTrackerInitialization::evaluateCandidates(Search& search, const std::vector<ScoredPose>& candidates,
                                                    bool refineCandidates, bool lineModelsInBackground,
                                                    std::size_t maxLineModelCreations,
                                                    const ResultCheck& worthLineModels) {
  std::vector<SimilarityTransform> tries;
  for (const ScoredPose& candidate : takeTriedCandidates(candidates, search.views.size())) {
    if (stopRequested()) return;
    // Detections are camera poses of their own frame; the search tracks
    // poses relative to the frames' reference.
    const EdgeAndDepthTracking::CameraView& view = search.views.at(static_cast<std::size_t>(candidate.frameIndex));
    SimilarityTransform pose(view.extrinsic.inverse() * candidate.pose, 1.0);
    if (refineCandidates)
      pose = edgeTracker.refineInitPose(search.sceneModels, view, search.predict(pose), search.constraintFrame,
                                        search.configuration);
    tries.push_back(pose);
  }
  // Asks the cache alone: generation off, nothing is made now or in the
  // background.
  EdgeAndDepthTracking::TrackingConfiguration cacheOnly = search.configuration;
  cacheOnly.creation.lineModelGeneration = false;
  std::size_t creationsLeft = maxLineModelCreations;
  // The detected pose whose result is the best so far, if any.
  const SimilarityTransform* bestStart = nullptr;
  for (const SimilarityTransform& pose : tries) {
    if (stopRequested()) return;
    // A line model made now would cost this frame tens of milliseconds; a
    // candidate without one is left to a later search.
    if (lineModelsInBackground &&
        !edgeTracker.lineModelsReady(search.sceneModels, search.views, search.predict(pose), search.configuration))
      continue;
    // A candidate whose line models are made costs this frame about a
    // millisecond, one whose line models must be rendered first tens of
    // them: a search run once per lost frame would otherwise render for
    // every new candidate of every frame. Past the budget such candidates
    // wait for a later search, which detects them again near there and
    // finds the line models rendered meanwhile for the better-scored ones.
    if (!lineModelsInBackground &&
        !edgeTracker.lineModelsReady(search.sceneModels, search.views, search.predict(pose), cacheOnly)) {
      if (creationsLeft == 0) continue;
      // Rendering for a candidate whose result the caller would refuse
      // anyway only costs the frame; judged on the untracked pose, such a
      // candidate leaves the budget to the next one.
      if (worthLineModels && !worthLineModels(search.predict(pose))) continue;
      --creationsLeft;
    }
    if (tryPose(search, pose)) bestStart = &pose;
  }
  // A detection is coarse: tracked as a tracking step tracks, the edges can
  // settle from it on a pose that fits a fully visible object only in part
  // (on the box demo one 12 mm deeper and 7 degrees turned, with 75 % of its
  // edge points confirmed, where the right pose has over 90 %). Where the
  // search would answer with a candidate's pose, that candidate's start is
  // also tracked with the initialisation's wide coarse-to-fine search (its
  // line models are made by now), and the better fit wins. A frame that
  // finds nothing pays nothing more. (The depth path fits the depth image
  // and has no wide search.)
  if (bestStart && search.bestPose.isValid() && !search.configuration.useDepthTracking && !stopRequested())
    tryPose(search, *bestStart, true);
}

void ModelTrackerInitialization::tryPoseAndAsItStands(Search& search, const SimilarityTransform& pose) {
  EdgeAndDepthTracking::TrackingResult result = trackPose(search, pose, false, search.configuration);
  // A configured or remembered pose is a pose, not a detection's guess: the
  // edges' optimisation can move a right one onto a fit that confirms fewer
  // of its points (see kUnmovedQualityMargin). (The depth path fits the
  // depth image and is judged there.)
  if (!search.configuration.useDepthTracking && !search.configuration.disablePoseEstimation && !stopRequested()) {
    EdgeAndDepthTracking::TrackingConfiguration asItStands = search.configuration;
    asItStands.disablePoseEstimation = true;
    EdgeAndDepthTracking::TrackingResult unmoved = trackPose(search, pose, false, asItStands);
    if (unmovedPoseFitsBetter(unmoved.validation.getQuality(), unmoved.pose.isValid(),
                              result.validation.getQuality(), result.pose.isValid(),
                              jumpsAway(result.pose, unmoved.pose)))
      result = std::move(unmoved);
  }
  offerResult(search, std::move(result), false);
}

bool ModelTrackerInitialization::stopRequested() const {
  return searchesCancelled.load() || VFS::isTransferCancelledOnThisThread();
}

EdgeAndDepthTracking::TrackingResult ModelTrackerInitialization::trackPose(
    Search& search, const SimilarityTransform& pose, bool wide,
    const EdgeAndDepthTracking::TrackingConfiguration& configuration) {
  return edgeTracker.trackViews(search.sceneModels, search.views, search.predict(pose), search.constraintFrame, wide,
                                search.depthView, configuration);
}

bool ModelTrackerInitialization::tryPose(Search& search, const SimilarityTransform& pose, bool wide) {
  return offerResult(search, trackPose(search, pose, wide, search.configuration), wide);
}

bool ModelTrackerInitialization::offerResult(Search& search, EdgeAndDepthTracking::TrackingResult result, bool wide) {
  // The wide search only ever offers a better pose: its refusal leaves the
  // result it was asked to improve on.
  if (wide && !result.pose.isValid()) return false;
  if (!replacesBestInitResult(result.validation.getQuality(), result.pose.isValid(),
                              search.bestValidation.getQuality(), search.bestPose.isValid()))
    return false;
  // A result the caller would refuse must not hide a worse-fitting one it
  // accepts.
  if (result.pose.isValid() && search.acceptable && !search.acceptable(result.pose)) return false;
  search.bestPose = result.pose;
  search.bestValidation = result.validation;
  search.bestCameraValid = std::move(result.cameraValid);
  search.bestConditioning = result.poseConditioning;
  return true;
}

void ModelTrackerInitialization::learn(const std::vector<SearchFrame>& frames, const SimilarityTransform& modelTransform,
                                       const DOTLearningSettings& settings) {
  dotReinitializer.learn(settings, frames, modelTransform, nullptr);
}

void ModelTrackerInitialization::startAutoInit(const std::vector<WorkSpace::Definition>& definitions) {
  if (!autoInitManager) throw LoadingException("Tracker has been started without autoInit configuration");
  autoInitManager->learn(definitions);
}

std::optional<AutoInitStatus> ModelTrackerInitialization::getAutoInitStatus() const {
  if (!autoInitManager) return std::nullopt;
  return AutoInitStatus{autoInitManager->getTrackerValue(), autoInitManager->getProgress(),
                        autoInitManager->getState(), autoInitManager->getTemplateRatio()};
}

void ModelTrackerInitialization::resetInitData() {
  if (autoInitManager) autoInitManager->reset();
  dotReinitializer.clearLearnedTemplates();
  dotReinitializer.clearLoadedTemplates();
}

DOTLearningSettings makeDOTLearningSettings(const ModelTrackerConfig& config) {
  DOTLearningSettings settings;
  settings.distance = 2.0 * config.keyFrameDistance;
  settings.angle = config.keyFrameRotation;
  settings.distanceDivisor = config.metric;
  settings.wait = config.synchronous || (config.staticScene && config.slam.extendibleTracking);
  return settings;
}

std::vector<EdgeAndDepthTracking::CameraView> toCameraViews(const std::vector<TrackingFrame>& frames) {
  std::vector<EdgeAndDepthTracking::CameraView> views;
  views.reserve(frames.size());
  for (const TrackingFrame& frame : frames) views.push_back(frame.view);
  return views;
}

std::vector<SearchFrame> toMatchingFrames(const std::vector<TrackingFrame>& frames) {
  std::vector<SearchFrame> result;
  result.reserve(frames.size());
  for (const TrackingFrame& frame : frames)
    result.push_back({frame.smallImage, frame.view.intrinsics, frame.view.extrinsic});
  return result;
}

std::vector<SearchFrame> toTrackingImageFrames(const std::vector<TrackingFrame>& frames) {
  std::vector<SearchFrame> result;
  result.reserve(frames.size());
  for (const TrackingFrame& frame : frames)
    result.push_back({frame.view.image, frame.view.intrinsics, frame.view.extrinsic});
  return result;
}

}  // namespace KRV
