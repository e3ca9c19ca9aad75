/*
 * Turns a predicted pose into a tracked one by chaining optimisation stages over the same
 * correspondence lists and then judging the last stage's pose. Each stage projects the control
 * points at its starting pose, picks a subset, searches the images for edge hypotheses and hands
 * the hits to the optimiser; the pose it returns is where the next stage starts. The stages
 * communicate through the control points themselves: projections and hypotheses are written into
 * the caller's lists, so the validation reads what the last search left there. The order project,
 * select, search, optimise, validate therefore has to hold. Frames, views and lists are matched by
 * camera index throughout.
 */
#include "EdgeAndDepthTracking/KRVEdgeTracker.h"

#include <utility>

#include "Base/KRVException.h"
#include "EdgeTracker/KRVControlPointLists.h"
#include "EdgeTracker/KRVEdgePoseOptimizer.h"
#include "ImageProcessing/KRVImageHelper.h"

namespace KRV::EdgeAndDepthTracking {

namespace {

// The longer image side the initial-pose refinement searches at most.
constexpr uint32_t kRefinementImageSize = 640;
// An upper bound: the refinement returns from the first round whose pose validates.
constexpr int kRefinementRounds = 5;

// The pointers are borrowed, so the result must not outlive `frames`. A frame without an image
// yields a null entry rather than being dropped, which keeps index i on camera i.
std::vector<const Image*> frameImages(const std::vector<SearchFrame>& frames) {
  std::vector<const Image*> images;
  images.reserve(frames.size());
  for (const SearchFrame& frame : frames) images.push_back(frame.image.get());
  return images;
}

// The lists are const, yet the hypotheses end up in their control points. Surplus frames or lists
// are ignored, and a camera without an image is skipped, so this function leaves its control
// points as they were.
void searchAll(const std::vector<SearchFrame>& frames, const std::vector<LineControlPointList>& correspondences,
               const LineSearchParameters& parameters) {
  for (std::size_t i = 0; i < frames.size() && i < correspondences.size(); ++i)
    if (frames[i].image) LineHypothesisGenerator::generateHypotheses(*frames[i].image, correspondences[i], parameters);
}

std::vector<std::shared_ptr<Image>> debugImagesOf(const std::vector<SearchFrame>& frames,
                                                  const std::vector<LineControlPointList>& selected,
                                                  const LineSearchParameters& parameters) {
  std::vector<std::shared_ptr<Image>> images;
  if (frames.empty() || !frames.front().image) return images;
  // The window length in pixels comes from the first camera's image and is used for drawing all
  // cameras; without that image no debug images are made.
  const int32_t length = LineHypothesisGenerator::searchLength(parameters, *frames.front().image);
  for (auto& image : drawLineSearchDebugImages(selected, frameImages(frames), length)) images.push_back(image);
  return images;
}

}  // namespace

std::vector<SearchFrame> buildSearchFrames(const std::vector<CameraView>& views, bool initImages) {
  std::vector<SearchFrame> frames;
  frames.reserve(views.size());
  for (const CameraView& view : views)
    frames.push_back({initImages ? view.initImage : view.image, view.intrinsics, view.extrinsic});
  return frames;
}

// For example, intrinsics held for 1280 x 960 with a 640 x 480 image come back set to 640 x 480.
// This lets the stages on initImage and on image share one view's intrinsics. Without an image the
// resolution stays as given.
IntrinsicData scaledIntrinsics(const SearchFrame& frame) {
  IntrinsicData intrinsics = frame.intrinsic;
  // The intrinsics are held normalised: a new resolution scales them.
  if (frame.image && frame.image->getResolution() != intrinsics.getResolution())
    intrinsics.setResolution(frame.image->getResolution());
  return intrinsics;
}

void projectCorrespondences(const std::vector<SearchFrame>& frames,
                            const std::vector<LineControlPointList>& correspondences,
                            const SimilarityTransform& pose) {
  for (std::size_t i = 0; i < frames.size() && i < correspondences.size(); ++i) {
    // The pose is applied first and the frame's extrinsic second, taking model points into camera
    // i. The search works on these projections, so they have to be renewed whenever the pose
    // changes.
    Camera camera(scaledIntrinsics(frames[i]), (frames[i].transform * pose).getEuclideanTransform());
    projectControlPoints(camera, correspondences[i]);
  }
}

LineSearchParameters EdgeTracker::makeSearchParameters(const TrackingConfiguration& configuration,
                                                       double searchLength, float gradientTolerance, bool subPixel) {
  LineSearchParameters parameters;
  parameters.searchLengthRelative = float(searchLength);
  parameters.gradientThreshold = float(configuration.lineGradientThreshold);
  parameters.thresholdTolerance = gradientTolerance;
  parameters.subPixelPeaks = subPixel;
  // The search length also serves as the border margin, so a stage that searches wider keeps
  // control points further from the image edge.
  parameters.borderVoidRange = float(searchLength);
  // Values below 1 become 0 before the cast; a plain cast of -1 would give 4294967295.
  parameters.maxControlPoints =
      configuration.maxNumOfCorrespondences < 1 ? 0u : uint32_t(configuration.maxNumOfCorrespondences);
  return parameters;
}

PoseOptimization EdgeTracker::optimizePose(const std::vector<SearchFrame>& frames, const SimilarityTransform& pose,
                                           const EuclideanTransform& constraintFrame,
                                           const TrackingConfiguration& configuration,
                                           const LineSearchParameters& parameters,
                                           const std::vector<LineControlPointList>& correspondences,
                                           uint32_t subSampling, bool optimizerFlag, bool debug) const {
  projectCorrespondences(frames, correspondences, pose);
  const std::vector<const Image*> images = frameImages(frames);
  // Selection needs the projections just made, and it has to precede the search because it also
  // clears the hypotheses of the previous stage.
  const std::vector<LineControlPointList> selected =
      clearAndSelectControlPoints(correspondences, images, configuration.maxNumOfCorrespondences, subSampling,
                                  parameters.borderVoidRange);
  // Every correspondence is searched, so that the validation sees the
  // hypotheses of those left out of the optimisation too.
  searchAll(frames, correspondences, parameters);

  PoseOptimization stage;
  if (debug && !frames.empty()) stage.debugImages = debugImagesOf(frames, selected, parameters);

  PoseLMOptimizer::EdgeTracking::Input input;
  input.intrinsics.reserve(frames.size());
  input.correspondences.reserve(frames.size());
  input.cameraTransforms.reserve(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    input.intrinsics.push_back(scaledIntrinsics(frames[i]));
    // `selected` shares its control points with `correspondences`, which is why hypotheses found
    // by the search above show up here. A camera without a list gets an empty one, so that the
    // three input arrays keep equal length and order.
    input.correspondences.push_back(i < selected.size() ? selectCorrespondencesWithHypotheses(selected[i])
                                                        : LineControlPointList{});
    input.cameraTransforms.push_back(frames[i].transform);
  }
  input.constraint = constraintFrame;
  input.pose = pose;
  PoseLMOptimizer::EdgeTracking::Result optimized = PoseLMOptimizer::EdgeTracking::optimize(
      input, makeEdgeOptimizerSettings(), uint32_t(configuration.constraintType), optimizerFlag);
  // The pose is passed on whatever its validity; no stage stops the chain, and the verdict is left
  // to `validate`.
  stage.pose = optimized.pose;
  stage.normalMatrix = std::move(optimized.informationMatrix);
  return stage;
}

TrackingResult EdgeTracker::track(const TrackingConfiguration& configuration, const std::vector<CameraView>& views,
                                  const std::vector<LineControlPointList>& correspondences,
                                  const SimilarityTransform& predictedPose, const EuclideanTransform& constraintFrame,
                                  bool useInit) const {
  const std::vector<SearchFrame> frames = buildSearchFrames(views);
  const double trackingLength = configuration.lineSearchLengthTrackingRelative;
  const double initLength = configuration.lineSearchLengthInitRelative;

  if (configuration.disablePoseEstimation) {
    projectCorrespondences(frames, correspondences, predictedPose);
    // This path does not go through `optimizePose`, so hypotheses from an earlier call have to be
    // cleared here.
    clearHypotheses(correspondences);
    const LineSearchParameters parameters = makeSearchParameters(configuration, trackingLength, 0.2f, true);
    searchAll(frames, correspondences, parameters);
    std::optional<std::vector<std::shared_ptr<Image>>> debugImages;
    if (configuration.debug) {
      // This selection serves the debug drawing alone; the search above already covered the full
      // lists.
      const auto selected = selectControlPoints(correspondences, frameImages(frames),
                                                configuration.maxNumOfCorrespondences, 1, trackingLength);
      debugImages = debugImagesOf(frames, selected, parameters);
    }
    // With the same pose given twice the motion test sees no movement, and without a normal matrix
    // the conditioning test is left out.
    TrackingResult result =
        validate(predictedPose, predictedPose, std::nullopt, views, correspondences, configuration, useInit);
    result.debugImages = std::move(debugImages);
    return result;
  }

  SimilarityTransform current = predictedPose;
  std::optional<std::vector<std::shared_ptr<Image>>> coarseDebugImages;
  if (useInit) {
    // The coarse stage gives up sub-pixel peaks and, when no correspondence limit is set, uses
    // every second control point. It only has to bring the pose close enough for the next stage.
    PoseOptimization coarse =
        optimizePose(buildSearchFrames(views, true), current, constraintFrame, configuration,
                     makeSearchParameters(configuration, initLength, 0.0f, false), correspondences, 2, false,
                     configuration.debug);
    current = coarse.pose;
    coarseDebugImages = std::move(coarse.debugImages);
    // Same long search window, now on the full image with sub-pixel peaks and without thinning.
    // Its debug images are off because the coarse stage's are the ones reported.
    current = optimizePose(frames, current, constraintFrame, configuration,
                           makeSearchParameters(configuration, initLength, 0.0f, true), correspondences, 1,
                           configuration.extendibleTracking, false)
                  .pose;
  }
  // Runs with or without initialisation and has to stay last: its short-window hypotheses are the
  // ones validated, and its normal matrix feeds the conditioning test.
  PoseOptimization tracking = optimizePose(frames, current, constraintFrame, configuration,
                                           makeSearchParameters(configuration, trackingLength, 0.2f, true),
                                           correspondences, 1, configuration.extendibleTracking,
                                           configuration.debug && !useInit);
  // The motion is measured from the predicted pose, not from `current`, so the movement of the
  // initialisation stages counts against the limits too.
  TrackingResult result =
      validate(predictedPose, tracking.pose, tracking.normalMatrix, views, correspondences, configuration, useInit);
  result.debugImages = useInit ? std::move(coarseDebugImages) : std::move(tracking.debugImages);
  return result;
}

SearchFrame makeRefinementFrame(const CameraView& view) {
  // A missing initImage gives a frame with a null image, which the search skips.
  if (!view.initImage) return {nullptr, view.intrinsics, view.extrinsic};
  std::unique_ptr<Base> created = view.initImage->getType().create();
  std::shared_ptr<Image> image(dynamic_cast<Image*>(created.get()));
  if (!image) throw InternalError("EdgeTracker::refineInitPose: cannot create an image of type " +
                                  view.initImage->getType().getName());
  // Ownership passes to `image` only after the cast has succeeded. On failure `created` still
  // frees the object; without the release both pointers would delete it.
  created.release();
  // For example, 1920 x 1080 becomes 640 x 360, while 320 x 240 keeps its size.
  ImageHelper::resizeToMaxSize(*view.initImage, *image, kRefinementImageSize);
  return {image, view.intrinsics, view.extrinsic};
}

SimilarityTransform EdgeTracker::refineInitPose(const TrackingConfiguration& configuration, const CameraView& view,
                                                const SimilarityTransform& initialPose,
                                                const EuclideanTransform& constraintFrame,
                                                const std::vector<LineControlPointList>& correspondences) const {
  const LineSearchParameters parameters =
      makeSearchParameters(configuration, configuration.lineSearchLengthInitRelative, 0.0f, false);
  // Built once before the loop, so the image is reduced a single time for all rounds.
  const std::vector<SearchFrame> frames{makeRefinementFrame(view)};
  const std::vector<CameraView> views{view};
  SimilarityTransform current = initialPose;
  for (int round = 0; round < kRefinementRounds; ++round) {
    const PoseOptimization stage =
        optimizePose(frames, current, constraintFrame, configuration, parameters, correspondences, 2, false, false);
    // Each round is compared with `initialPose`, so small steps cannot add up over the rounds to
    // more than the configured motion limits and still validate.
    const TrackingResult checked =
        validate(initialPose, stage.pose, stage.normalMatrix, views, correspondences, configuration, true);
    if (checked.pose.isValid()) return checked.pose;
    // A rejected pose is still the next round's start, and it is marked valid again for that.
    // After the last round it is returned the same way, so the caller cannot tell from the flag
    // whether validation ever succeeded.
    current = checked.pose;
    current.setValid(true);
  }
  return current;
}

}  // namespace KRV::EdgeAndDepthTracking
