// One tracking step of the model-tracker pipeline: the soft-reset decision
// from the status history, the pose estimate (prior, initial-pose search,
// up-vector alignment, KLT prediction, edge tracking, texture mapping,
// prediction step, status code) and the state record of the frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVPoseHelpers.h"
#include "DataBases/KRVImageFunctions.h"
#include "EdgeAndDepthTracking/KRVDepthTracker.h"
#include "EdgeTracker/KRVTextureMapping.h"
#include "ModelTracker/KRVAlignUpVectorAction.h"
#include "ModelTracker/KRVDebugDrawer.h"
#include "ModelTracker/KRVInitPoseCandidates.h"
#include "ModelTracker/KRVInitRefusalText.h"
#include "ModelTracker/KRVKLTPredictor.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "ModelTracker/KRVPoseOffset.h"
#include "ModelTracker/KRVTrackingParameters.h"
#include "ModelTracker/KRVTrackingStateJson.h"
#include "TrackingFramework/Base/KRVModelMap.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Pipelines/Trackers/ModelTracker/KRVModelTrackerTrackingStep";

/// The least correlation of the object's look at a pose with the
/// remembered look for the edges' pose to be kept: below it the pose is
/// refused.
constexpr double kMinAppearance = 0.8;
/// The least correlation for a kept pose to be reported tracked rather than
/// critical. A pose drifting slowly about the object lowers its look frame
/// by frame (on the hand-held sequences from about 0.99 on the object to
/// 0.87 five degrees off) while each frame's edges and features agree with
/// it; the bar reports such a pose critical from about four degrees on. It
/// changes only what is reported: the pose is tracked from as before.
constexpr double kMinTrackedAppearance = 0.88;
/// The edges' pose is not reported tracked either where the feature
/// prediction's pose shows the remembered look better by this much: the
/// edges moved the pose away from what the object's texture says.
constexpr double kAppearanceMargin = 0.05;
// The margin applies where the edges jumped away from the prediction
// (jumpsAway): smaller moves are the edges' own refinement, and a face
// turning into view lowers the look of the right pose for a frame or two.
/// Where the look refused the edges' pose and the feature prediction's pose
/// shows the remembered look (at least kMinAppearance) better by this much,
/// the features are seeded again at the prediction's pose: the edges went
/// onto the background while the object is where the features say.
constexpr double kReseedAppearanceMargin = 0.3;
/// A frame whose edges refused their pose keeps the feature prediction (see
/// there) only where the prediction moved less than this from the last pose
/// (degrees, share of the object's distance): faster motion blurs the
/// edges, and the edge check then passes predictions a few degrees off.
constexpr double kSlowMotionDeg = 2.0;
constexpr double kSlowMotionRelative = 0.02;
/// How many frames after an accepted start (from the configured pose or the
/// search, with no tracked frame before it) must keep the edges' quality at
/// the start bar ("minInitQuality") before the start is reported tracked and
/// its look is remembered. One frame's edges fit a wrong start about as well
/// as the right one (a start 1 cm off on a real cube scored 0.65 against the
/// bar of 0.6); wrong starts mostly lose the edges on the next frames
/// (0.39-0.53), right ones hold them. (Two frames reported the rendered box
/// demo's start critical for one frame more and found no wrong start more on
/// the real cube.)
constexpr int32_t kStartConfirmationFrames = 1;
/// The "normalThreshold" of the line model that confirms a start besides the
/// tracking's own: it holds the model's creases as well as its outline. It
/// is rendered from the fold-shaded models (see KRVFoldShadedScene.h), so
/// its creases are the model's real folds: on a dense smooth mesh they are
/// few, as on a cube, instead of facet edges all over the surface. An outline alone is fitted by wrong
/// poses too: on a real hand-held cube a start 3 cm off settled on its
/// outline turned by 40 degrees and held the start bar with it (0.56-0.64
/// against 0.88-0.96 for the right pose), where the cube's inner edges did
/// not. Tracking with the creases, instead, cost the recoveries of other
/// sequences, so only the confirmation uses them. For a model without
/// creases this line model is its outline.
constexpr double kCreaseNormalThreshold = 1.0;
/// How far the creases may move a pose the edges walked to (degrees, share
/// of the object's distance) for it to count as held by them. On the real
/// cube they moved right poses by 0.4-1.3 degrees (one by 2.1), the pose
/// walked along the outline 7-10 degrees off by 2.2-4.4 degrees; on the
/// rendered box demo right poses by under 0.7 degrees.
constexpr double kCreasePullDeg = 2.0;
constexpr double kCreasePullRelative = 0.02;
/// Where the tracking's own line models hold the creases already
/// ("normalThreshold" at most kCreaseNormalThreshold), tracking from a pose
/// with the crease line model moves it by nothing, whatever the fit. There a
/// fit is judged by the poses near it instead: the pose turned by this many
/// degrees both ways about each camera axis through the model's centre,
/// each tracked from the line model rendered at the pose, must all come
/// back onto it. A right pose is a sharp best of its edges and pulls them
/// back; a wrong pose that matches part of the outline and some creases lies
/// where the fit slides, and some of them settle elsewhere or fail. (Where
/// the line models lack the creases, the pull of the creases judges instead,
/// but for starts that are no sure fit (see kSureStartQuality): there the
/// turns also refused right starts of a loosely fitting model in clutter,
/// and doubted right poses in blur on the real cube.)
constexpr double kSharpFitDeg = 3.0;
/// How near the pose the tracks from the turned poses must end (degrees,
/// share of the object's distance). On a real hand-held cube they ended
/// within 0.2 degrees and 0.3 % of right poses; from wrong poses that starts
/// moved by 1-3 cm settled on (7-21 cm and 16-24 degrees off, at a start
/// quality of 0.56-0.62 against 0.83-0.92 for right ones) the farthest ended
/// 1.3-3.1 degrees and 0.5-1.4 % away.
constexpr double kSharpFitPullDeg = 0.75;
constexpr double kSharpFitPullRelative = 0.01;
/// A sure first start (nothing remembered) must be the sharp best of its
/// own creases, judged against itself: a turned pose's track that ends
/// elsewhere must end at least this far below the start's crease quality,
/// but for at most kSharpFitElsewhere of them. On a real tea box the right
/// start's turned tracks ended 2-4 degrees away, 0.19-0.22 below it, on a
/// rendered textured box 5.8-6.0 degrees away, 0.087-0.098 below it; on a
/// real cube a wrong start 16 degrees off, which its creases' pull held
/// (0.9 degrees), had four of six end 1.5-1.8 degrees away only 0.03-0.05
/// below it, and wrong starts of a small square of bricks five of six,
/// above it. (Requiring every turned track to end near the start, as for
/// starts that are no sure fit, refused the right start of the tea box.)
constexpr double kSharpFitQualityDrop = 0.07;
/// How many turned poses' tracks may end elsewhere at about a sure first
/// start's crease quality: in strong blur on a generated sequence the
/// creases' best is flat about one axis (a right start's track ended 1.3
/// degrees away at the same quality; required of every turn, the sequence
/// was never started). Beyond that, the two turns about one and the same
/// axis may both end so: from the true pose of the rendered box both turns
/// about its y axis ended 3.1 degrees away, 0.007 and 0.023 below it. Two
/// tracks of turns about different axes may not (a real cube's start moved
/// 5 cm down was accepted so), nor more than two (wrong starts had four and
/// five of six).
constexpr std::size_t kSharpFitElsewhere = 1;
/// How the tracks of the creases from the poses turned about a pose (see
/// kSharpFitDeg) judge it.
enum class CreaseTurns {
  /// No turned poses are tracked: the creases' pull alone judges.
  None,
  /// Every turned track must end near the pose (kSharpFitPullDeg).
  EndNear,
  /// A sure first start: the tracks that end elsewhere must end clearly
  /// below its crease quality (kSharpFitQualityDrop, kSharpFitElsewhere).
  SureStart,
  /// A pose the edges walked to: no turned track may end elsewhere with a
  /// higher crease quality than the pose's own, so the pose is a local best
  /// of its own creases. On a real hand-held cube the last frames' walk
  /// round the cube along its outline, 4-6 degrees off, held the creases'
  /// pull (1.98 degrees against the bound of 2), while turned tracks ended
  /// 1-4.5 degrees away 0.01-0.04 above it (in every start of the sequence
  /// that reached those frames); on right walked poses of the cube every
  /// turned track that ended elsewhere ended 0-0.075 below the pose, and on
  /// a tea box every one ended on it. (A wrong walked pose is then reported
  /// critical; a right one doubted so is critical for a few frames, until
  /// the creases hold a later pose.)
  LocalBest,
};
/// Below this edge quality (the outline's, or the creases' where the
/// tracking's line models lack them) a start is no sure fit: under a start
/// bar below it, it must also be a sharp best of the creases (see
/// kSharpFitDeg), with or without a remembered look. On a real hand-held
/// cube right starts scored 0.83-0.96 on the outline and 0.87-0.91 on the
/// creases; a start 3 cm to the side settled on a wrong fit of the outline,
/// 7 cm and 40 degrees off, at 0.58-0.65, its creases at 0.45-0.55. Sure
/// starts skip the turns: there, in strong blur on a generated sequence,
/// they refused the right first start on every frame. (Under a start bar
/// of this value or more every accepted start is a sure one; under the
/// default, 0.55, starts held at 0.55-0.6 owe the check.)
constexpr double kSureStartQuality = 0.6;
/// The bar on the creases' own track from a sure start found again where a
/// look is remembered (see the tracking step): there part of the object is
/// often still hidden by what hid it, and the creases' pull judges the pose.
/// On a generated sequence right re-found starts half hidden by a hand
/// scored 0.5-0.56 on the creases; held to the start bar they were dropped,
/// and 4 more frames were lost (74.2 % within 5 cm & 5 degrees against
/// 70.8 %). At 0.3 and 0.45 every cell of the generated sequences was the
/// same.
constexpr double kRefoundCreaseQuality = 0.45;
/// Over how many frames the edges' walk away from the features is measured.
constexpr std::size_t kEdgeWalkFrames = 5;
/// After the creases held a pose the edges walked to, the walk is checked
/// again only this many frames later (unless a doubt stands): each check
/// renders a line model (10-20 ms), and where the feature prediction drifts
/// against the edges (on the rendered box demo by 3-5 degrees over five
/// frames) a check would otherwise run every two or three frames.
constexpr int64_t kEdgeWalkCheckInterval = 20;

/// How many candidates of the per-frame initial-pose search whose line
/// models are not made yet one frame tracks (rendering them).
constexpr std::size_t kCandidateLineModelsPerFrame = 1;
/// How far below kMinAppearance the look of a detected candidate's own,
/// untracked pose may lie for the search to render its line models (and the
/// look of a pose the edge step would render a line model for, where the
/// look judges the step's result). The box
/// rendered at a known pose shows its look at poses off by up to 12 degrees
/// and 20 mm at 0.40 or more (0.62 or more up to 5 degrees and 10 mm); on the
/// hand-held sequences the candidates rendered for while lost showed 0.49 at
/// most untracked, and none of their tracked results reached 0.5.
constexpr double kUntrackedLookMargin = 0.45;

/// How many of the last poses reported tracked are kept, and for how many
/// frames after the newest of them the search starts from them. (Without
/// that limit, a search from the last pose long after it, while the box of
/// a generated sequence darkened into the table, settled 5-10 degrees off
/// and was reported tracked.)
constexpr std::size_t kConfirmedTrackLength = 5;
constexpr int64_t kMaxTrackStartFrames = 15;

/// The search starts a loss adds from the poses last reported tracked
/// (oldest first, with their step numbers), up to kMaxTrackStartFrames
/// after the newest: the newest, and, where they come from consecutive
/// steps, the newest carried on by their mean motion per frame for as many
/// frames as have passed since (a hand-held camera keeps moving while a
/// hand hides the object or the view blurs). The mean motion is taken whole
/// over the track's span and applied once per span passed, rounded to the
/// nearest number of spans.
std::vector<SimilarityTransform> confirmedTrackStarts(
    const std::deque<std::pair<int64_t, SimilarityTransform>>& track, int64_t step) {
  std::vector<SimilarityTransform> starts;
  if (track.empty() || !track.back().second.isValid()) return starts;
  const auto& [newestStep, newest] = track.back();
  const int64_t passed = step - newestStep;
  if (passed <= 0 || passed > kMaxTrackStartFrames) return starts;
  starts.push_back(newest);
  const auto& [oldestStep, oldest] = track.front();
  const int64_t span = newestStep - oldestStep;
  if (span <= 0 || span != int64_t(track.size()) - 1 || !oldest.isValid()) return starts;
  const int64_t spans = (passed + span / 2) / span;
  if (spans <= 0) return starts;
  // Camera-from-model poses: the motion takes the oldest pose to the newest.
  const SimilarityTransform motion = newest * oldest.inverse();
  SimilarityTransform carried = newest;
  for (int64_t i = 0; i < spans; ++i) carried = motion * carried;
  carried.setValid(true);
  starts.push_back(carried);
  return starts;
}

/// Whether the centre of the models' bounding box lies in front of the
/// view's camera and inside its image at `pose` (relative to the frames'
/// reference). A start that carries the object out of the image cannot be
/// confirmed by its edges, and would cost a line model all the same.
bool centreInView(const ARE::BoundingBox& box, const EdgeAndDepthTracking::CameraView& view,
                  const SimilarityTransform& pose) {
  const OXM::Math::VectorF<double, 3> centre((double(box[0]) + box[3]) / 2.0, (double(box[1]) + box[4]) / 2.0,
                                             (double(box[2]) + box[5]) / 2.0);
  const OXM::Math::VectorF<double, 3> p = (view.extrinsic * pose) * centre;
  if (!(p[2] > 0.0)) return false;
  const IntrinsicData& camera = view.intrinsics;
  const double u = camera.getFx() * p[0] / p[2] + camera.getCx();
  const double v = camera.getFy() * p[1] / p[2] + camera.getCy();
  return u >= 0.0 && v >= 0.0 && u <= double(camera.getWidth()) && v <= double(camera.getHeight());
}

/// `pose` turned by `degrees` both ways about each axis of its frame through
/// the centre of the models' bounding box.
std::vector<SimilarityTransform> turnedAboutCentre(const ARE::BoundingBox& box, const SimilarityTransform& pose,
                                                   double degrees) {
  const OXM::Math::VectorF<double, 3> centre((double(box[0]) + box[3]) / 2.0, (double(box[1]) + box[4]) / 2.0,
                                             (double(box[2]) + box[5]) / 2.0);
  const OXM::Math::VectorF<double, 3> c = pose * centre;
  std::vector<SimilarityTransform> turned;
  for (int axis = 0; axis < 3; ++axis)
    for (const double sign : {1.0, -1.0}) {
      OXM::Math::VectorF<double, 3> rotation(0.0, 0.0, 0.0);
      rotation[axis] = sign * degrees * M_PI / 180.0;
      SimilarityTransform turn = SimilarityTransform::identity();
      turn.setRotationVector(rotation);
      const OXM::Math::VectorF<double, 3> turnedCentre = turn * c;
      turn.setTranslation(c - turnedCentre);
      SimilarityTransform moved = turn * pose;
      moved.setValid(true);
      turned.push_back(moved);
    }
  return turned;
}

/// The pose of a frame without any: far beyond every real pose, so that no
/// line model or template fits it.
SimilarityTransform distantPose(const ModelTrackerConfig& config) {
  return SimilarityTransform(makeDistantPose(config.metric), 1.0);
}

std::optional<SimilarityTransform> configuredInitPose(const ModelTrackerConfig& config) {
  if (!config.initPose) return std::nullopt;
  return SimilarityTransform(*config.initPose, 1.0);
}

/// The constraint's frame in the camera: the SLAM pose composed with the
/// one-axis rotation's up alignment; not valid without that constraint.
EuclideanTransform constraintFrameOf(const ModelTrackerConfig& config, const EuclideanTransform& slamPose) {
  if (const auto* rotation = std::get_if<OneDRotationConstraint>(&config.constraint)) {
    EuclideanTransform frame = slamPose * rotation->upAlignment;
    frame.setValid(true);
    return frame;
  }
  EuclideanTransform none = EuclideanTransform::identity();
  none.setValid(false);
  return none;
}

/// Status codes below this were tracked or critical (predicted by features).
int32_t trackingStateOf(TrackingStatus status) {
  switch (status) {
    case TrackingStatus::Tracked:
      return 0;
    case TrackingStatus::Predicted:
    case TrackingStatus::SlamPredictedInView:
    case TrackingStatus::SlamPredictedOutOfView:
      return 1;
    default:
      return 2;
  }
}

bool softResetDue(const ModelTrackerConfig& config, const TrackingStateHistory& history) {
  if (!config.slam.extendibleTracking) return !history.anyTrackedOrCritical(config.maxInvalidFrames);
  const std::optional<int64_t>& frameLimit = config.slam.allowedNumberOfFramesSLAMPrediction;
  // Every run, even an empty one, is longer than a negative limit; a limit
  // beyond what a run can reach never ends one.
  if (frameLimit && *frameLimit < 0) return true;
  const uint32_t limit =
      frameLimit ? static_cast<uint32_t>(std::min<int64_t>(*frameLimit, std::numeric_limits<uint32_t>::max())) : 0U;
  return history.slamPredictionExhausted(limit, frameLimit.has_value(),
                                         config.slam.allowedNumberOfFramesSLAMPredictionObjectVisible);
}

/// The texture of the tracked model from the frames' tracking images, as the
/// RGBA image the results carry.
std::shared_ptr<ImageRGBA> mapTexture(const ModelTrackerConfig& config, const std::vector<TrackingFrame>& frames,
                                      const ModelMap& scene, const SimilarityTransform& pose) {
  std::vector<TextureMapping::Frame> views;
  views.reserve(frames.size());
  for (const TrackingFrame& frame : frames)
    views.push_back({frame.view.image, frame.view.intrinsics, frame.view.extrinsic});
  const std::shared_ptr<Image> texture = TextureMapping::sampleFrames(
      views, scene, pose, config.textureMappingConfig.value_or(TextureMapping::Config()));
  if (!texture) return nullptr;
  auto rgba = std::make_shared<ImageRGBA>();
  ImageFunctions::copyImage(*texture, *rgba);
  return rgba;
}

}  // namespace

ModelTrackerPipeline::PipelineResult ModelTrackerPipeline::trackFrame(const ModelTrackerConfig& config,
                                                                      const std::vector<TrackingFrame>& frames,
                                                                      const EuclideanTransform& slamPose) {
  if (frames.empty()) throw InternalError("ModelTrackerPipeline::trackFrame: no camera frame to track");
  const std::shared_ptr<Image>& trackingImage = frames.front().view.image;
  if (!trackingImage) throw InternalError("ModelTrackerPipeline::trackFrame: the first frame has no tracking image");

  // One feature model per camera; models of cameras that remain keep their
  // features.
  kltModels.resize(frames.size());
  for (std::shared_ptr<KLTModel>& model : kltModels)
    if (!model) model = std::make_shared<KLTModel>();

  if (config.disablePoseEstimation) {
    resetSoft();
  } else if (softResetDue(config, stateHistory)) {
    resetSoft();
  } else if (config.slam.extendibleTracking && !slamPose.isValid()) {
    resetScaleEstimation();
  }

  ++stepNumber;
  PoseEstimate estimate = estimatePose(config, frames, slamPose);

  lastTracking = estimate.pose;
  stateHistory.pushFront(static_cast<int32_t>(estimate.status));

  const Resolution& size = trackingImage->getResolution();
  const int32_t state = trackingStateOf(estimate.status);

  // One warning per run of refused initial poses, not one per frame.
  if (estimate.initRefusal && !refusingInit) {
    KRV_LOG(LOG_WARNING, kSource, "Initial pose refused %s\n", describeInitRefusal(*estimate.initRefusal).c_str());
  }
  if (estimate.initRefusal) refusingInit = true;
  if (estimate.status == TrackingStatus::Tracked) refusingInit = false;

  PipelineResult result;
  result.trackingState = makeTrackingStateInfo(static_cast<uint32_t>(size.getWidth()),
                                               static_cast<uint32_t>(size.getHeight()), state, estimate.initialising,
                                               estimate.poseConditioning, estimate.multiViewSuccessful,
                                               trackingImage->getTimeStamp());
  result.trackingState.initRefusal = estimate.initRefusal;
  result.trackingState.criticalReason = estimate.criticalReason;
  result.trackingState.appearance = estimate.appearance;
  if (!estimate.criticalReason.empty())
    KRV_LOG(LOG_DEBUG, kSource, "Frame reported critical (%s): quality %.3f, appearance %.3f\n",
            estimate.criticalReason.c_str(), validation.getQuality(), estimate.appearance.value_or(-2.0));
  if (estimate.initRefusal)
    KRV_LOG(LOG_DEBUG, kSource, "Frame refused (%s): quality %.3f, minInitQuality %.3f, appearance %.3f\n",
            estimate.initRefusal->reason.c_str(), estimate.initRefusal->quality,
            estimate.initRefusal->minInitQuality, estimate.appearance.value_or(-2.0));

  qualityGrid.configure(config.qualityGrid);
  if (estimate.correspondenceSets &&
      (config.disablePoseEstimation || estimate.status == TrackingStatus::Tracked)) {
    std::vector<const LineControlPointCorrespondencyContainer*> containers;
    containers.reserve(estimate.correspondenceSets->size());
    for (const LineControlPointCorrespondencyContainer& set : *estimate.correspondenceSets) containers.push_back(&set);
    qualityGrid.addObservations(containers);
  }

  SimilarityTransform pose = estimate.pose.value_or(distantPose(config));
  pose.setValid(estimate.status != TrackingStatus::NoPose);
  EuclideanTransform worldFromCamera = slamPose.inverse();
  worldFromCamera.setValid(true);
  result.pose = worldFromCamera * pose;

  result.status = estimate.status;
  result.debugImages = std::move(estimate.debugImages);
  result.mappedTexture = std::move(estimate.mappedTexture);
  if (DebugDrawer::needsDrawing(config.debugDrawing)) result.correspondenceSets = std::move(estimate.correspondenceSets);
  result.modelIds = edgeTracker.getModelIDs();
  return result;
}

ModelTrackerPipeline::PoseEstimate ModelTrackerPipeline::estimatePose(const ModelTrackerConfig& config,
                                                                      const std::vector<TrackingFrame>& frames,
                                                                      const EuclideanTransform& slamPose) {
  const bool anchoredInWorld = config.slam.extendibleTracking && slamPose.isValid() && worldScaleTransform.isValid();

  // The prior: the SLAM world's anchor, else the last pose, else the
  // configured start pose, else nowhere.
  SimilarityTransform prior;
  if (anchoredInWorld)
    prior = slamPose * worldScaleTransform;
  else if (lastTracking)
    prior = *lastTracking;
  else
    prior = configuredInitPose(config).value_or(distantPose(config));

  const EuclideanTransform constraintFrame = constraintFrameOf(config, slamPose);
  const bool recentlyTracked = stateHistory.isNewestTrackedOrCritical();

  const TrackingFrame& reference = frames.front();
  const std::shared_ptr<ImageGREY> smallGrey = reference.pyramid ? reference.pyramid->getLevel(0) : nullptr;
  // The bars judge the look in its smoothed form, which motion blur on real
  // footage does not lower; two poses of one frame are compared in the sharp
  // form, whose fine texture tells poses a degree or two apart.
  const auto lookAt = [&](const SimilarityTransform& pose,
                          AppearanceReference::Form form = AppearanceReference::Form::Smoothed) -> std::optional<double> {
    if (!smallGrey) return std::nullopt;
    return appearance.judge(*scene, *smallGrey, reference.view.intrinsics,
                            (reference.view.extrinsic * pose).getEuclideanTransform(), form);
  };

  // Accepted when nothing is remembered, else when the look at the pose
  // gives a verdict of at least `bar`.
  const auto looksAtLeast = [&](double bar) {
    return [&, bar](const SimilarityTransform& pose) {
      if (appearance.empty()) return true;
      const std::optional<double> look = lookAt(pose);
      return look && *look >= bar;
    };
  };
  // A pose whose own look lies far below the bar, or gives no verdict, is
  // not rendered for where the look judges the result: tracking moves a pose
  // by a few degrees and millimetres, which neither lifts its look by that
  // much nor uncovers the remembered surface, so the result would be refused
  // all the same.
  const auto worthLineModels = looksAtLeast(kMinAppearance - kUntrackedLookMargin);

  // Whether this step's initial-pose search found the prior.
  bool searchFound = false;
  if (!config.disablePoseEstimation && !recentlyTracked) {
    // A candidate is tracked on the frame it is found, or left to a later
    // frame's search (see below). (Making a candidate's missing line model
    // in the background and taking it up on a later frame halves the lost
    // frames' median time, but which frame takes a candidate up then
    // depends on the background's timing: on the box demo it let a pose
    // 14 mm and 8 degrees off be reported tracked.)
    InitPoseSearchSettings searchSettings = makeTrackingSettings(config);
    // Rendering a candidate's line model costs a frame tens of
    // milliseconds, and every lost frame searches again: a frame renders for
    // one candidate at most, and tracks every candidate whose line model
    // earlier frames made. Which candidates a frame tracks depends on the
    // frames before alone, never on a background task's timing.
    searchSettings.candidateLineModelCreations = kCandidateLineModelsPerFrame;
    // A hand-held camera is lost where the object was last seen, often far
    // from every configured pose: the search also starts from the last pose
    // reported tracked and from where the camera's motion carries it, as
    // long as that keeps the object in view. What it finds there passes the
    // same checks as any start (the look, the start bar, the confirmation
    // by the next frames).
    const std::vector<SimilarityTransform> trackStarts = confirmedTrackStarts(confirmedTrack, stepNumber);
    if (!trackStarts.empty()) {
      const ARE::BoundingBox box = computeModelsBoundingBox(*scene);
      for (const SimilarityTransform& pose : trackStarts)
        if (centreInView(box, reference.view, pose)) searchSettings.initPoses.push_back(pose.getEuclideanTransform());
    }
    // A pose found without the features is refused below unless it shows
    // the remembered look (see there); the search judges its results so, so
    // that a candidate on a distractor, which the edges fit better, does not
    // hide the object's own pose, nor cost the edge step a line model of
    // its own for a pose that is refused anyway.
    const auto showsTheLook = looksAtLeast(kMinAppearance);
    // Nor is a detected candidate rendered for whose own pose shows the look
    // far below the bar (see worthLineModels).
    const std::optional<SimilarityTransform> found =
        reinitialization.findInitPose(frames, constraintFrame, config.constraint, slamPose, *scene, searchSettings,
                                      lastTracking, poseDelay.oldest(), showsTheLook, worthLineModels);
    if (found) {
      prior = *found;
      searchFound = true;
    }
  }

  prior = AlignUpVectorAction::rotateToAlignUpVector(prior, slamPose, config.constraint);

  const SimilarityTransform lastPose = prior;
  // Feature-point prediction from the previous frame's KLT models.
  bool predictionRan = false;
  SimilarityTransform predicted;
  if (!config.disablePoseEstimation && config.useKLTPrediction && recentlyTracked) {
    std::vector<KLTCameraInput> cameras;
    cameras.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
      cameras.push_back({frames[i].pyramid, frames[i].view.intrinsics, frames[i].view.extrinsic, kltModels[i]});
    predicted = KLTPredictor::estimatePose(kltTrackers, cameras, prior, config.getRotationConstraintId(),
                                           constraintFrame, config.maxErrorFeaturePrediction);
    predictionRan = true;
    if (predicted.isValid()) prior = predicted;
  }

  const bool goodPrediction = config.useKLTPrediction ? predicted.isValid() : recentlyTracked;
  const bool initialising = !goodPrediction || validation.getQuality() < config.maxReinitQuality;

  const EdgeAndDepthTracking::DepthView depthView{reference.pointImage, reference.depthIntrinsic,
                                                  reference.depthImageFromDevice};
  const std::vector<EdgeAndDepthTracking::CameraView> views = toCameraViews(frames);
  // A pose the search found is the result of tracking its candidate on this
  // frame already: tracked again with the wide coarse-to-fine search, the
  // edges slide from it to clutter and the edges of geometry the model
  // lacks (a right start on a loosely fitting model is then refused, or
  // settles many degrees off). It is tracked as a tracking step tracks, and
  // judged by the initialisation's bar.
  const bool startFromSearch = initialising && searchFound;
  EdgeAndDepthTracking::TrackingConfiguration trackingParameters = makeEdgeTrackingParameters(config);
  if (startFromSearch) trackingParameters.minTrackingQuality = trackingParameters.minInitQuality;
  // A frame that initialises while the object is tracked (the prediction was
  // good; only the last quality lay below "maxReinitQuality") searches wide
  // again because the host asks for it, not because the object was lost.
  // Its result replaces a sound track and must be no less sure than a sure
  // start (kSureStartQuality), whatever a lower start bar lets through:
  // under a start bar of 0.55, with every frame initialising, the wide
  // search settled between 0.55 and 0.6 on early frames of a generated
  // hand-held sequence where tracking from the prediction held the object,
  // and the track went on from there to be reported tracked up to 9 degrees
  // off 70 frames later. Refused so, the frame tracks from the prediction as
  // a tracking step does (below). Frames without a good prediction are
  // starts and keep the start bar.
  const bool reinitialisingWhileTracked = initialising && goodPrediction;
  if (reinitialisingWhileTracked)
    trackingParameters.minInitQuality = std::max(trackingParameters.minInitQuality, kSureStartQuality);
  // A frame after a loss (or a tracker's first frame) tracks from a pose the
  // tracking cache may hold no line model for: the search made its
  // candidates' line models in a cache of its own, and the configured start
  // pose has none before its first frame. Answered from the cache, such a
  // frame would be refused for want of correspondences while the line model
  // is made in the background, and the start found a frame or two later,
  // at a time set by the background. Its line model is made now: a lost
  // frame renders for its search already, and a frame that follows a
  // tracked one never comes here.
  if (!recentlyTracked) trackingParameters.creation.synchronous = true;
  // The look judges this step's pose (below) after a loss, after the
  // features were lost, and wherever the feature prediction ran: there a line
  // model for a face turning into view is rendered only at a pose worth it
  // (a frame lost on a stale pose otherwise rendered twice, 80-130 ms, for
  // poses the look then refused).
  const bool lookJudges = !appearance.empty() && (!goodPrediction || predictionRan);
  const EdgeAndDepthTracking::EdgeAndDepthTracker::PoseCheck worthRendering =
      lookJudges ? EdgeAndDepthTracking::EdgeAndDepthTracker::PoseCheck(worthLineModels) : nullptr;
  EdgeAndDepthTracking::TrackingResult tracked =
      edgeTracker.track(*scene, views, prior, constraintFrame, initialising && !startFromSearch, depthView, slamPose,
                        trackingParameters, worthRendering);
  // The pose tracked from, as it stands, replaces the optimised one where it
  // fits clearly better and the edges jumped away from it (see
  // unmovedPoseFitsBetter): on a start, and on a later frame while no look
  // is remembered to judge the jump (the look's rules below judge it once
  // one is; there, on a real cube, keeping the prediction against the
  // edges let the last frames' walk along the outline be reported tracked
  // 5 degrees off). The depth path judges poses by the depth image.
  bool keptAsItStands = false;
  if (tracked.pose.isValid() && (!recentlyTracked || appearance.empty()) && jumpsAway(tracked.pose, prior) &&
      !config.disablePoseEstimation && !config.useDepthTracking) {
    EdgeAndDepthTracking::TrackingConfiguration asItStands = trackingParameters;
    asItStands.disablePoseEstimation = true;
    EdgeAndDepthTracking::TrackingResult unmoved =
        edgeTracker.track(*scene, views, prior, constraintFrame, false, depthView, slamPose, asItStands, nullptr);
    if (unmovedPoseFitsBetter(unmoved.validation.getQuality(), unmoved.pose.isValid(),
                              tracked.validation.getQuality(), tracked.pose.isValid(), true)) {
      tracked = std::move(unmoved);
      keptAsItStands = true;
    }
  }
  validation = tracked.validation;
  // Where the edges refused their pose while the feature prediction gave
  // one after slow motion, the edges try what this step did not: a step
  // that initialised (the wide coarse-to-fine search) tracks from the
  // prediction once more as a tracking step does; a tracking step, which
  // started from the prediction, judges the prediction as it stands
  // (searched and validated, not moved). On an object whose outline loses
  // its contrast (a face darkened against a dark table, a bright one
  // against white paper) the optimisation slides from a sound prediction to
  // background edges and fails; a pose found so keeps the object, reported
  // critical, since the edges could not confirm it on their own. Edge path
  // only: the depth path judges poses by their fit to the depth image.
  bool keptPrediction = false;
  if (!tracked.pose.isValid() && predictionRan && predicted.isValid() && !config.useDepthTracking &&
      !movedMoreThan(predicted, lastPose, kSlowMotionDeg, kSlowMotionRelative)) {
    EdgeAndDepthTracking::TrackingConfiguration fromPrediction = makeEdgeTrackingParameters(config);
    fromPrediction.disablePoseEstimation = !initialising;
    EdgeAndDepthTracking::TrackingResult again = edgeTracker.track(
        *scene, views, predicted, constraintFrame, false, depthView, slamPose, fromPrediction, worthRendering);
    if (again.pose.isValid()) {
      tracked = std::move(again);
      validation = tracked.validation;
      keptPrediction = true;
    }
  }

  std::optional<double> refusedAppearance;
  // A pose must show the object as it looked while tracked (with the
  // feature prediction every pose, without it those after a loss): edges
  // alone fit background clutter, distractors of the same outline and the
  // object turned over just as well. A pose nothing vouches for (a re-found one,
  // or, with the feature prediction, one found after the features were
  // lost) needs a verdict: seen from where no look was taken, or with the
  // remembered surface hidden, it is refused too. Where the feature
  // prediction ran, the edges must not jump away from it to a pose that
  // shows the look worse than the prediction's.
  // The look at the prediction's pose, taken the first time a rule below
  // reads it: a frame whose edges stay with the prediction and whose look is
  // accepted never needs it, and each look rasterises the model.
  std::optional<double> predictedLook;
  bool predictedLookTaken = false;
  const auto lookAtPrediction = [&]() -> const std::optional<double>& {
    if (!predictedLookTaken) {
      predictedLookTaken = true;
      if (!config.disablePoseEstimation && predictionRan && predicted.isValid()) predictedLook = lookAt(predicted);
    }
    return predictedLook;
  };
  // Whether the prediction's pose shows the remembered look better than the
  // edges' pose (by more than `margin`, or at least as well with
  // `orEqual`), compared in the sharp form; where either gives no sharp
  // verdict, the smoothed looks decide.
  std::optional<double> edgesLook;
  std::optional<double> sharpEdgesLook, sharpPredictedLook;
  bool sharpLooksTaken = false;
  const auto predictionLooksBetter = [&](double margin, bool orEqual) {
    if (!lookAtPrediction() || !edgesLook) return false;
    if (!sharpLooksTaken) {
      sharpLooksTaken = true;
      sharpEdgesLook = lookAt(tracked.pose, AppearanceReference::Form::Sharp);
      sharpPredictedLook = lookAt(predicted, AppearanceReference::Form::Sharp);
    }
    const bool sharp = sharpEdgesLook && sharpPredictedLook;
    const double p = sharp ? *sharpPredictedLook : *predictedLook, e = sharp ? *sharpEdgesLook : *edgesLook;
    return orEqual ? p >= e + margin : p > e + margin;
  };
  // The edges' own validation refused this step's pose (before the look
  // judged it).
  const bool edgesFailed = !tracked.pose.isValid();
  if (tracked.pose.isValid() && !config.disablePoseEstimation) {
    edgesLook = lookAt(tracked.pose);
    const std::optional<double>& look = edgesLook;
    // Without the feature prediction nothing carries a refused frame, and a
    // face turning into view lowers the look of the right pose for a frame
    // or two: there only the poses nothing vouches for are judged.
    // Where the feature prediction carries the track, the look alone does
    // not replace the edges' pose by the prediction's: on real footage the
    // look of the right pose falls below the bar with blur and a change of
    // view, and the prediction lies several millimetres further off than the
    // edges. The edges' pose is kept (reported critical, see below) unless
    // the prediction's pose shows the remembered look better.
    bool refuse = false;
    if (look && !goodPrediction)
      refuse = *look < kMinAppearance;
    else if (look && predictionRan && *look < kMinAppearance)
      refuse = predictionLooksBetter(0.0, false);
    else if (!look)
      refuse = !goodPrediction && !appearance.empty();
    if (look && !refuse && jumpsAway(tracked.pose, predicted))
      refuse = predictionLooksBetter(kAppearanceMargin, false);
    // Nothing vouches for edges that jumped away from the prediction to a
    // pose that shows too little of the remembered surface for a verdict.
    if (!look && !refuse && predictionRan && predicted.isValid() && jumpsAway(tracked.pose, predicted))
      refuse = true;
    if (refuse) {
      refusedAppearance = look.value_or(0.0);
      tracked.pose.setValid(false);
    }
  }
  const bool edgesValid = tracked.pose.isValid();
  // Edges that hold the object again right after a step where they could
  // not (their validation failed and the feature prediction carried the
  // step), or that moved the pose far from the feature prediction's to one
  // that shows the remembered look no better than the prediction's, settle
  // a few degrees off about as often as on the object: where the prediction
  // drifted meanwhile, or where the edges jumped to clutter beside it. The
  // look cannot tell such poses from the right one (a few degrees move the
  // surface texture by less than a pixel of the small tracking image); the
  // next frame's edges, seeded at the pose, can. So the pose is kept and
  // reported critical for this frame, and a frame whose edges then jump
  // away from the prediction seeded from it does not confirm it either.
  // (Where a face turns into view, the edges rightly leave a prediction
  // that lacks it: there the look favours the edges' pose. After a step
  // whose pose the look refused, the features were seeded again where the
  // look vouches for.)
  const bool jumped = edgesValid && predictionRan && predicted.isValid() && jumpsAway(tracked.pose, predicted);
  const bool jumpedFromABetterLook = jumped && edgesLook && predictionLooksBetter(0.0, true);
  const bool edgesFailedBeforeThis = edgesFailedBefore;
  const bool heldBack = !config.disablePoseEstimation && config.useKLTPrediction && !appearance.empty() &&
                        (jumpedFromABetterLook || edgesFailedBefore || (jumped && heldBackBefore));
  edgesFailedBefore = edgesFailed && !config.disablePoseEstimation;
  // A pose found again after a loss (or after the features were lost) is
  // confirmed by the next frame before it is reported tracked (until then it
  // is critical): one frame's edges fit a pose a few degrees off about as
  // well as the right one, and the look from the nearest remembered view
  // does not tell them apart. The next frame's edges must then follow the
  // feature prediction seeded from this pose and show the remembered look
  // (the rules above). The first start of a tracker, with nothing
  // remembered yet, is the host's and is not held back.
  const bool refound = !goodPrediction && config.useKLTPrediction && !appearance.empty();
  // An accepted start is held by the following frames before it is reported
  // tracked; a frame whose edges fail meanwhile starts the count again. The
  // depth path judges its poses by their fit to the depth image and measures
  // no edge quality: there a frame its own check passes holds the start.
  // Every accepted start (a tracker's first, and one found again after a
  // loss, with or without a remembered look) must also be confirmed by the
  // model's creases (see kCreaseNormalThreshold) before the following frames
  // confirm it: a start whose inner edges do not confirm it is dropped, as a
  // refused start is, and the search starts again. The check runs on the
  // start's own frame, which renders the start's line model already (run on
  // the next frame, a fast one, its rendering raised the p95 frame time of
  // generated sequences from 3 to 10 ms). (The remembered look judged
  // re-found starts alone before: it vouched for outline fits 12-17 degrees
  // off on a real cube. The creases refuse some right starts half hidden by
  // a hand on a generated sequence, 0.56 against the bar: there the object
  // is found a few frames later.) The depth path, and a host that renders
  // the line models, keep the plain confirmation.
  std::optional<double> creaseQuality;
  int32_t creaseCorrespondences = 0;
  bool startDropped = false;
  // Whether this step's start was a sharp best of the creases (a re-found
  // pose then owes them nothing more on this frame).
  bool startHeldByCreases = false;
  // The creases' check of a pose (see kCreaseNormalThreshold and
  // kSharpFitDeg): the line model with the creases is rendered at the pose;
  // tracked from there, the pose must stay within the crease pull bounds,
  // and the tracks from the poses turned from it must pass `turns` (see
  // CreaseTurns). The creases' own track is judged by `bar` (default: the
  // start bar).
  struct FitCheck {
    bool held = false;
    /// Where the creases' own track from the pose ended.
    SimilarityTransform pose;
    /// Whether turned poses were tracked and every track ended near it.
    bool sharp = false;
    double quality = 0.0;
    int32_t correspondences = 0;
  };
  const auto creasesHold = [&](const SimilarityTransform& pose, CreaseTurns turns,
                               std::optional<double> bar = std::nullopt) {
    std::vector<SimilarityTransform> starts;
    if (turns != CreaseTurns::None) starts = turnedAboutCentre(computeModelsBoundingBox(*scene), pose, kSharpFitDeg);
    starts.insert(starts.begin(), pose);
    EdgeAndDepthTracking::TrackingConfiguration creases = makeEdgeTrackingParameters(config);
    creases.creation.creator.normalThreshold = std::min(config.normalThreshold, kCreaseNormalThreshold);
    // Judged by the bar the pose was kept by: a start's is the start bar.
    creases.minTrackingQuality = std::min(creases.minTrackingQuality, bar.value_or(creases.minInitQuality));
    const std::vector<EdgeAndDepthTracking::TrackingResult> results =
        edgeTracker.trackEachWithFreshLineModels(foldShadedScene.of(*scene), views, pose, starts, creases);
    const EdgeAndDepthTracking::TrackingResult& own = results.front();
    FitCheck check;
    check.pose = own.pose;
    check.sharp = results.size() > 1;
    check.quality = own.validation.getQuality();
    check.correspondences = own.validation.getNumOfCorresp();
    const PoseOffset pull = offsetOf(own.pose, pose);
    check.held = own.pose.isValid() && pull.degrees <= kCreasePullDeg && pull.relative <= kCreasePullRelative;
    char text[128];
    std::snprintf(text, sizeof text, "pulled %.2f deg %.4f, quality %.3f%s; turned:", pull.degrees, pull.relative,
                  check.quality, own.pose.isValid() ? "" : " (refused)");
    std::string offsets = text;
    std::size_t endedElsewhere = 0;
    // The turned poses come in pairs, both ways about each camera axis.
    std::vector<std::size_t> elsewhereTurns;
    for (std::size_t i = 1; i < results.size(); ++i) {
      const PoseOffset offset = offsetOf(results[i].pose, own.pose);
      const bool near = results[i].pose.isValid() && offset.degrees <= kSharpFitPullDeg &&
                        offset.relative <= kSharpFitPullRelative;
      check.sharp = check.sharp && near;
      const double quality = results[i].validation.getQuality();
      const bool worse = !results[i].pose.isValid() || quality <= check.quality - kSharpFitQualityDrop;
      if (turns == CreaseTurns::SureStart) {
        if (!near && !worse) {
          ++endedElsewhere;
          elsewhereTurns.push_back(i - 1);
        }
      } else if (turns == CreaseTurns::LocalBest) {
        if (!near && results[i].pose.isValid() && quality > check.quality) check.held = false;
      } else {
        check.held = check.held && near;
      }
      std::snprintf(text, sizeof text, " %.2f deg %.4f q %.3f%s", offset.degrees, offset.relative,
                    results[i].validation.getQuality(), results[i].pose.isValid() ? "" : " (refused)");
      offsets += text;
    }
    const bool oneAxisFlat =
        endedElsewhere == 2 && elsewhereTurns[0] / 2 == elsewhereTurns[1] / 2;
    if (endedElsewhere > kSharpFitElsewhere && !oneAxisFlat) check.held = false;
    KRV_LOG(LOG_DEBUG, kSource, "Creases %s: %s\n", check.held ? "hold" : "do not hold", offsets.c_str());
    return check;
  };
  if (!config.disablePoseEstimation) {
    const bool heldStartBar =
        edgesValid && (config.useDepthTracking || validation.getQuality() >= config.minInitQuality);
    if (edgesValid && !recentlyTracked) {
      startConfirmationsDue = kStartConfirmationFrames;
      // A start the edges hold below kSureStartQuality owes the creases'
      // check too where a look is remembered.
      const bool weakStart = validation.getQuality() < kSureStartQuality;
      // Every start owes the creases' check, a start found again after a
      // loss too, whatever its quality and whether a look is remembered: the
      // look vouches for the object, not for the pose, and on a real cube
      // under a shaking camera sure-looking re-found outline fits 12-17
      // degrees off, which owed no check on their own frame, were then
      // reported tracked.
      if (rendersLineModels && !config.useDepthTracking) {
        if (config.normalThreshold > kCreaseNormalThreshold) {
          // The start must hold the start bar on the line model with the
          // creases, and be where its creases settle: tracked from the start
          // on that line model, it must stay within the crease pull bounds.
          // The bar alone let wrong fits of the outline through: on a real
          // cube starts moved 2 and 5 cm settled 6-16 degrees off with
          // creases scoring 0.58-0.60 (right starts 0.89-0.91) and were
          // reported tracked; the creases pulled them 4.3-7.3 degrees, right
          // starts 0.6 (a tea box 0.9). On a small square of bricks whose
          // right start the edges move 23 mm and 9 degrees off, the creases
          // pull that pose 2.5 degrees. Held below kSureStartQuality, by the
          // outline or by the creases, the start must also be a sharp best
          // of the creases.
          if (appearance.empty() || weakStart) {
            EdgeAndDepthTracking::TrackingConfiguration creases = makeEdgeTrackingParameters(config);
            creases.creation.creator.normalThreshold = kCreaseNormalThreshold;
            const EdgeAndDepthTracking::TrackingResult barCheck =
                edgeTracker.validateWithFreshLineModels(foldShadedScene.of(*scene), views, tracked.pose, creases);
            creaseQuality = barCheck.validation.getQuality();
            creaseCorrespondences = barCheck.validation.getNumOfCorresp();
            startDropped = !barCheck.pose.isValid();
          }
          if (!startDropped) {
            // A sure start found again where a look is remembered: the look
            // vouches for the object, the creases' pull for the pose. A sure
            // first start must also be the sharp best of its creases judged
            // against itself (see kSharpFitQualityDrop).
            const std::optional<double> bar =
                creaseQuality ? std::nullopt : std::optional<double>(kRefoundCreaseQuality);
            const bool strictTurns = weakStart || (creaseQuality && *creaseQuality < kSureStartQuality);
            const bool relativeTurns = !strictTurns && appearance.empty();
            const FitCheck check = creasesHold(
                tracked.pose,
                strictTurns ? CreaseTurns::EndNear : relativeTurns ? CreaseTurns::SureStart : CreaseTurns::None, bar);
            if (!creaseQuality) {
              creaseQuality = check.quality;
              creaseCorrespondences = check.correspondences;
            }
            startDropped = !check.held;
            // A start the creases hold sharply (every turned pose's track
            // ended back on their own track's end) goes on from where their
            // own track ended: the outline alone fits a pose a degree or
            // two off about as well. A generated castle front with many
            // inner lines, started turned 10 degrees about the view axis,
            // settled 1.8 degrees off; the creases pulled it 1.82 degrees,
            // under their bound, to a fit they hold at 0.892 against 0.791
            // at the start; tracked on from the outline's pose, the next
            // three frames were reported 2.3-4.2 degrees off. Where a
            // turned track ended elsewhere the creases' best is flat about
            // an axis, and their end is no better a pose: on a generated
            // sequence in strong blur going on from it lost 34 more frames.
            // A pose kept as it stands because the edges' optimisation
            // jumped from it to a fit it confirms worse (see
            // unmovedPoseFitsBetter) stays as it stands: the creases' track
            // is the same kind of optimisation, and on a small square of
            // bricks, whose configured start is so kept, going on from their
            // end (0.92 degrees away) lost the start (78.8 % within 5 cm &
            // 5 degrees against 98.8 %).
            if (check.held && check.sharp && check.pose.isValid() && !keptAsItStands)
              tracked.pose = check.pose;
          }
          startHeldByCreases = !startDropped;
        } else {
          // The tracking's line models hold the creases already: the start
          // must be a sharp best of them (see kSharpFitDeg).
          const FitCheck check = creasesHold(tracked.pose, CreaseTurns::EndNear);
          creaseQuality = check.quality;
          creaseCorrespondences = check.correspondences;
          startDropped = !check.held;
          startHeldByCreases = check.held;
        }
        if (startDropped) startConfirmationsDue = 0;
      }
    } else if (heldStartBar && startConfirmationsDue > 0) {
      --startConfirmationsDue;
    } else if (startConfirmationsDue > 0) {
      startConfirmationsDue = kStartConfirmationFrames;
    }
  }
  if (creaseQuality)
    KRV_LOG(LOG_DEBUG, kSource, "Start confirmation with creases: quality %.3f, outline %.3f, minInitQuality %.3f%s\n",
            *creaseQuality, validation.getQuality(), config.minInitQuality, startDropped ? " (dropped)" : "");
  const bool startUnconfirmed = edgesValid && (startConfirmationsDue > 0 || startDropped);
  // Edges that walk away from the features frame by frame, each step
  // within the jump bounds above, slide along the outline (onto an
  // occluder's edge beside it, or turning a cube about an axis its outline
  // hardly shows) while the look follows them: on real footage a cube was
  // so reported tracked 10 degrees off in a nearly still camera, its look
  // taken there vouching for the wrong pose. The pose the features carry
  // alone from the last agreed one tells the walk; once it exceeds the
  // jump bounds, the model's creases, tracked from the pose on a line
  // model rendered for it, judge it: where they hold it, the walk was the
  // features' drift and the pose is agreed again; where they pull it away,
  // the outline's fit is not the object's and the pose is reported
  // critical (reason "creases") and takes no look, until the edges come back
  // to the features or the creases hold a later pose. A pose found again
  // after a loss earns "tracked" the same way, by its creases, not by the
  // look alone: the look vouches for a pose a few degrees off as well as
  // for the right one.
  bool creasesDoubt = false, creasesHeld = false;
  if (!config.disablePoseEstimation && edgesValid && config.useKLTPrediction && rendersLineModels &&
      !config.useDepthTracking) {
    if (refound) {
      edgeWalk.clear();
      if (startHeldByCreases) {
        creasesHeld = true;
        creasesHeldStep = creasesCheckedStep = stepNumber;
      } else if (!startDropped) {
        // A start the creases dropped is no pose: a check owed for it (and
        // failed) would stand against the next start. So a right re-find of
        // a dense smooth mesh at "normalThreshold" 1, confirmed two frames
        // after two such drops, stayed critical on every later frame, its
        // doubt asked again by the turns, whose tracks about the view axis
        // end 0.5-1 degree apart on a rounded outline.
        creasesOwed = true;
        creasesOwedStep = stepNumber;
      }
    }
    // The motion the features measured into this frame belongs to the
    // newest pose kept; the pose they carry from the oldest kept one over
    // the window is compared with the edges'.
    if (!edgeWalk.empty() && predictionRan && predicted.isValid())
      edgeWalk.back().second = predicted * lastPose.inverse();
    else
      edgeWalk.clear();
    SimilarityTransform carried = tracked.pose;
    if (!edgeWalk.empty()) {
      carried = edgeWalk.front().first;
      for (const auto& [pose, motion] : edgeWalk) carried = motion * carried;
      carried.setValid(true);
    }
    // A pose that newly owes the creases' check (found again, or found by
    // edges that failed while a doubt stood) is checked on its own frame:
    // made to wait, right poses were reported critical for frames on end
    // (on a rendered sequence whose edges lay within a millimetre), and
    // each critical frame sends the next one to the background. While a
    // doubt the creases confirmed stands, they are asked again every
    // kEdgeWalkFrames frames, the frames between staying critical; a new
    // walk waits kEdgeWalkCheckInterval frames after the creases last held
    // a pose.
    const bool walked = jumpsAway(tracked.pose, carried);
    const bool doubtStands = creasesOwed || (walked && creasesDoubtBefore);
    const bool newlyOwed = creasesOwed && creasesCheckedStep < creasesOwedStep;
    const bool checkDue = doubtStands ? newlyOwed || stepNumber - creasesCheckedStep >= int64_t(kEdgeWalkFrames)
                                      : walked && stepNumber - creasesHeldStep >= kEdgeWalkCheckInterval;
    creasesDoubt = doubtStands;
    if (checkDue) {
      // Where the tracking's line models lack the creases, how far the
      // creases pull the pose tells (the outline's walk along an occluder
      // holds that pose sharply), and the pose must be the best of its
      // creases among the turned poses' tracks (CreaseTurns::LocalBest):
      // requiring every turned track to end on the pose there doubted
      // right poses in blur, 2-4 degrees from the peer, on the real cube.
      creasesDoubt = !creasesHold(tracked.pose, config.normalThreshold <= kCreaseNormalThreshold
                                                    ? CreaseTurns::EndNear
                                                    : CreaseTurns::LocalBest)
                          .held;
      creasesCheckedStep = stepNumber;
      if (!creasesDoubt) {
        edgeWalk.clear();
        creasesOwed = false;
        creasesHeld = true;
        creasesHeldStep = stepNumber;
      }
    }
    edgeWalk.emplace_back(tracked.pose, SimilarityTransform());
    // While a doubt stands the walk is measured from the last pose agreed
    // on: measured over the newest frames alone, it started from poses the
    // doubt was about, and a pose walked on many degrees along the outline
    // looked agreed again after five frames.
    while (edgeWalk.size() > kEdgeWalkFrames && !creasesDoubt) edgeWalk.pop_front();
  } else if (!edgesValid) {
    edgeWalk.clear();
    // Edges that fail while a doubt stands leave it unresolved: the pose
    // they find again owes the creases' check, as a re-found one does.
    if (creasesDoubtBefore && !creasesOwed) {
      creasesOwed = true;
      creasesOwedStep = stepNumber;
    }
  }
  // A pose the edges kept from the last one while the feature prediction
  // failed (too few features followed: a textureless or distant object)
  // waits for the next frame no longer where its creases hold it.
  const bool refoundWhileTracking = refound && predictionRan;
  const bool unconfirmedBefore =
      edgesValid && ((refound && !(refoundWhileTracking && creasesHeld)) || heldBack || keptPrediction);
  heldBackBefore = unconfirmedBefore;
  creasesDoubtBefore = creasesDoubt;
  const bool unconfirmed = unconfirmedBefore || startUnconfirmed || creasesDoubt;
  // A pose whose look lies between the two bars is kept (and tracked from)
  // but reported critical, where the look judges poses at all.
  const bool doubtfulLook = lookJudges && edgesLook && *edgesLook < kMinTrackedAppearance;

  // The re-seeding below judges a refused pose by the prediction's look
  // before any look is added.
  if (!edgesValid && refusedAppearance) lookAtPrediction();
  // Only a pose reported tracked may add a look.
  if (edgesValid && !unconfirmed && !doubtfulLook && smallGrey)
    appearance.offer(*scene, *smallGrey, reference.view.intrinsics,
                     (reference.view.extrinsic * tracked.pose).getEuclideanTransform());

  PoseEstimate estimate;
  if (config.textureMappingEnabled && edgesValid)
    estimate.mappedTexture = mapTexture(config, frames, *scene, tracked.pose);

  if (startDropped) tracked.pose.setValid(false);
  if (!config.disablePoseEstimation)
    updatePredictors(config, tracked.pose, slamPose, frames, tracked.correspondences);
  // Without a new seeding the features left from the last tracked frame
  // carry the pose alone and are soon lost (clutter round the object, the
  // object turning); seeded at a prediction the look vouches for, they keep
  // the object for the edges to find again in the next frames.
  if (!config.disablePoseEstimation && !edgesValid && refusedAppearance && predictedLook &&
      *predictedLook >= kMinAppearance && *predictedLook > *refusedAppearance + kReseedAppearanceMargin &&
      !stateHistory.allCritical(config.maxFramesFeaturePrediction))
    seedFeatures(config, predicted, frames, tracked.correspondences);

  // Feature prediction alone carries the pose for a limited run of frames.
  SimilarityTransform candidate = tracked.pose;
  if (!edgesValid && config.useKLTPrediction && !stateHistory.allCritical(config.maxFramesFeaturePrediction))
    candidate = predictionRan ? predicted : SimilarityTransform();
  if (startDropped) candidate = SimilarityTransform();

  if (candidate.isValid()) {
    estimate.pose = candidate;
    estimate.status = edgesValid && !unconfirmed && !doubtfulLook ? TrackingStatus::Tracked : TrackingStatus::Predicted;
    if (estimate.status == TrackingStatus::Tracked && !config.disablePoseEstimation) {
      confirmedTrack.emplace_back(stepNumber, candidate);
      while (confirmedTrack.size() > kConfirmedTrackLength) confirmedTrack.pop_front();
    }
    if (estimate.status != TrackingStatus::Tracked) {
      if (!edgesValid)
        estimate.criticalReason = refusedAppearance ? "look" : "edge quality";
      else if (doubtfulLook || jumpedFromABetterLook)
        estimate.criticalReason = "look";
      else if (creasesDoubt)
        estimate.criticalReason = "creases";
      // A start after lost frames waits for the frames that confirm it; the
      // lost frames' failed edges are not why it is critical.
      else if (startUnconfirmed && !recentlyTracked)
        estimate.criticalReason = "start unconfirmed";
      else if (refound && predictionRan)
        estimate.criticalReason = "prediction failed";
      else if (edgesFailedBeforeThis || keptPrediction)
        estimate.criticalReason = "edge quality";
      else
        estimate.criticalReason = "start unconfirmed";
    }
  } else if (anchoredInWorld) {
    estimate.pose = slamPose * worldScaleTransform;
    estimate.status = validation.getNumOfCorresp() >= config.minNumOfCorrespondences
                          ? TrackingStatus::SlamPredictedInView
                          : TrackingStatus::SlamPredictedOutOfView;
  } else {
    estimate.pose = configuredInitPose(config);
    estimate.status = TrackingStatus::NoPose;
  }

  if (startDropped) {
    InitRefusal refusal;
    refusal.quality = *creaseQuality;
    refusal.minInitQuality = config.minInitQuality;
    refusal.correspondences = creaseCorrespondences;
    refusal.minCorrespondences = int32_t(config.minNumOfCorrespondences);
    refusal.reason = "creases";
    estimate.initRefusal = std::move(refusal);
  } else if (initialising && !edgesValid && !config.disablePoseEstimation) {
    InitRefusal refusal;
    refusal.quality = validation.getQuality();
    refusal.minInitQuality = trackingParameters.minInitQuality;
    refusal.correspondences = validation.getNumOfCorresp();
    refusal.minCorrespondences = int32_t(config.minNumOfCorrespondences);
    refusal.reason = refusal.correspondences < refusal.minCorrespondences ? "correspondences"
                     : refusal.quality < refusal.minInitQuality           ? "quality"
                     : refusedAppearance                                  ? "appearance"
                                                                          : "spread";
    if (refusedAppearance) {
      refusal.appearance = *refusedAppearance;
      refusal.minAppearance = kMinAppearance;
    }
    estimate.initRefusal = std::move(refusal);
  }
  estimate.appearance = edgesLook ? edgesLook : refusedAppearance;
  estimate.initialising = initialising;
  estimate.poseConditioning = tracked.poseConditioning;
  if (tracked.debugImages) {
    estimate.debugImages.images = std::move(*tracked.debugImages);
    estimate.debugImages.debugImagesEnabled = true;
  }
  estimate.correspondenceSets = std::move(tracked.correspondences);
  estimate.multiViewSuccessful = tracked.multiView;
  return estimate;
}

TrackingStateInfo ModelTrackerPipeline::makeTrackingStateInfo(uint32_t width, uint32_t height, int32_t state,
                                                              bool initialising,
                                                              const PoseConditioning& poseConditioning,
                                                              bool multiViewSuccessful, double timeStamp) const {
  TrackingStateInfo info;
  info.state = state;
  info.frameDistance = edgeTracker.getLastCacheDistance();
  info.numberOfLineModels = edgeTracker.getCacheSize();
  info.numberOfLooks = int32_t(appearance.size());
  info.numberOfTemplatesDynamic = reinitialization.getNumberOfLearnedTemplates();
  info.numberOfTemplatesStatic = reinitialization.getNumberOfLoadedTemplates();
  info.trackingImageWidth = width;
  info.trackingImageHeight = height;
  info.validation = validation;
  info.timeStamp = timeStamp;
  info.initialising = initialising;
  info.autoInit = reinitialization.getAutoInitStatus();
  info.models = collectModelTrackingInfo(validation.getModelResults(), scene->getModelNamesByID(),
                                         Resolution(width, height));
  info.poseConditioning = poseConditioning;
  info.multiViewSuccessful = multiViewSuccessful;
  return info;
}

void ModelTrackerPipeline::resetSoft() {
  lastTracking.reset();
  edgesFailedBefore = false;
  heldBackBefore = false;
  startConfirmationsDue = 0;
  edgeWalk.clear();
  creasesOwed = false;
  creasesDoubtBefore = false;
  for (const std::shared_ptr<KLTModel>& model : kltModels)
    if (model) model->clear();
  validation = initialValidation;
  stateHistory.clear();
  resetScaleEstimation();
}

void ModelTrackerPipeline::resetScaleEstimation() {
  scalingEstimator.reset();
  worldScaleTransform.setValid(false);
}

}  // namespace KRV
