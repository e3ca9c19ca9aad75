// The per-frame road of a tracking anchor: the tracking step inline or on
// the background task, the smoothed published pose, the recording of the
// input frames and the line-model and debug images at display resolution.
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVPoseHelpers.h"
#include "DataBases/KRVColorDepthImagePair.h"
#include "DataBases/KRVImageFunctions.h"
#include "ImageProcessing/KRVImageDrawUtils.h"
#include "ModelTracker/KRVAlignUpVectorAction.h"
#include "ModelTracker/KRVDebugDrawer.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyStatisticsStore.h"

namespace KRV {
namespace {

constexpr const char* kNoCameraIntrinsicMessage =
    "No camera calibration parameters found in your tracking configuration. Please make sure to include valid "
    "parameters.";

void checkViews(const std::vector<ModelTrackerPipelineAsync::CameraFrameReference>& views) {
  if (views.empty()) throw InternalError("Cannot track a frame without camera views");
  for (const auto& view : views)
    if (!view.intrinsic.getCalibrated()) throw NoCameraIntrinsicException(kNoCameraIntrinsicMessage);
}

bool isLost(const TrackingStateInfo& state) { return state.state != 0 && state.state != 1; }

/// The view's camera image as RGBA: the colour image, or the grey one
/// expanded to all three channels when there is no colour.
void copyRecordingImage(const ModelTrackerPipelineAsync::CameraFrameReference& view, ImageRGBA& image) {
  if (view.colorImage && view.colorImage->getWidth() > 0 && view.colorImage->getHeight() > 0)
    ImageFunctions::copyImage(*view.colorImage, image);
  else if (view.greyImage)
    ImageFunctions::copyImage(*view.greyImage, image);
}

/// The tracking step's debug image as 8-bit grey; null stays an empty image.
std::shared_ptr<const ImageGREY> asGrey(const std::shared_ptr<Image>& image) {
  if (auto grey = std::dynamic_pointer_cast<const ImageGREY>(image)) return grey;
  auto converted = std::make_shared<ImageGREY>();
  if (image) ImageFunctions::copyImage(*image, *converted);
  return converted;
}

}  // namespace

AnchorTrackingResult ModelTrackerPipelineAsync::processFrame(const std::vector<CameraFrameReference>& views,
                                                             const EuclideanTransform& cameraFromWorld,
                                                             const ModelTrackerConfig& config) {
  checkViews(views);
  if (config.slam.extendibleTracking && !cameraFromWorld.isValid()) {
    // The SLAM world is gone: start the smoothing afresh and make the next
    // tracking step estimate the world scale again.
    poseSmoother.reset();
    resetRequested = true;
  }

  const PipelineResult result = performTracking(views, cameraFromWorld, config);

  const double timeStamp = views.front().greyImage ? views.front().greyImage->getTimeStamp() : 0.0;
  EuclideanTransform rigidSlamPose = cameraFromWorld;
  rigidSlamPose.setValid(true);
  const std::optional<SimilarityTransform> smoothed = poseSmoother.update(config.poseFilteringSmoothness, timeStamp);
  const SimilarityTransform publishedPose =
      smoothed ? rigidSlamPose * *smoothed : fallbackPose(rigidSlamPose, config);

  if (recorder) recordFrame(config, views, cameraFromWorld, publishedPose);

  AnchorTrackingResult published(config);
  published.pose = publishedPose;
  published.trackingState = result.trackingState;
  published.status = result.status;
  published.mappedTexture = result.mappedTexture;

  std::vector<std::shared_ptr<ImageRGBA>> lineModelImages(views.size());
  const bool drawLineModels = result.correspondenceSets.has_value();
  if (drawLineModels) {
    // The per-correspondence colours come from the edge tracker's inlier
    // history; the node's thread never waits for a running tracking step for
    // them, so without the lock the points keep the neutral colour.
    static const CorrespondencyStatisticsStore noStatistics;
    std::unique_lock<std::mutex> lock(mutex, std::defer_lock);
    const bool needsStatistics = config.debugDrawing.colorMode == DebugDrawer::kPerCorrespondencyColorMode;
    if (needsStatistics) lock.try_lock();
    const CorrespondencyStatisticsStore& statistics =
        lock.owns_lock() ? pipeline.getEdgeTracker().getStatistics() : noStatistics;
    const auto& sets = *result.correspondenceSets;
    for (size_t i = 0; i < views.size() && i < sets.size(); ++i) {
      const EuclideanTransform cameraPose = (views[i].cameraPose * publishedPose).getEuclideanTransform();
      lineModelImages[i] = DebugDrawer::drawLineModel(config.debugDrawing, sets[i], statistics,
                                                      views[i].displayIntrinsic, cameraPose,
                                                      result.trackingState.state);
    }
  }

  if (result.debugImages.debugImagesEnabled) {
    // One debug image per view; entries beyond the views have no display
    // resolution and are dropped.
    published.debugImages.images.clear();
    published.debugImages.debugImagesEnabled = true;
    const auto& debugImages = result.debugImages.images;
    for (size_t i = 0; i < views.size() && i < debugImages.size(); ++i) {
      auto scaled = ImageDrawUtils::scaleGreyToRGBA(*asGrey(debugImages[i]), views[i].displayIntrinsic);
      if (drawLineModels && lineModelImages[i]) {
        // The line model is laid over the debug image, so that the combined
        // image shows both; the published debug image stays without it.
        auto combined = std::make_shared<ImageRGBA>(*scaled);
        ImageDrawUtils::combineImages(*lineModelImages[i], *combined);
        lineModelImages[i] = std::move(combined);
      }
      published.debugImages.images.push_back(std::move(scaled));
    }
  } else {
    published.debugImages = DebugImages{};
  }
  published.lineModelImages = std::move(lineModelImages);
  return published;
}

ModelTrackerPipelineAsync::PipelineResult ModelTrackerPipelineAsync::performTracking(
    const std::vector<CameraFrameReference>& views, const EuclideanTransform& cameraFromWorld,
    const ModelTrackerConfig& config) {
  checkViews(views);
  if (pendingTask) {
    // Throws "Future is not valid." once a failed task's outcome was taken;
    // the task stays pending until a reset drops it.
    if (pendingTask->isReady()) {
      storeResult(pendingTask->get());
      pendingTask.reset();
    }
  }

  if (!pendingTask) {
    // The first frame after a start or a reset of a tracker with a model to
    // track runs inline too: its result (the start found, or why it was
    // refused) is this frame's, not a later one's, so that no frame before
    // it is reported without a pose. (Without a model there is nothing to
    // find; that frame takes the background road.)
    const bool backgroundOnly = config.staticScene && config.slam.extendibleTracking;
    const bool firstFrame = !lastResult && !config.models.empty();
    const bool runInline = config.synchronous ||
                           (!backgroundOnly && (firstFrame || (lastResult && lastResult->trackingState.state == 0)));
    if (runInline) {
      const std::vector<TrackingFrame> frames = prepareTrackingFrames(views, config.useColor, 1000.0 / double(config.metric));
      storeResult(runTrackingStep(config, frames, cameraFromWorld));
    } else {
      // Later input frames rewrite the shared camera images, so the task
      // works on clones that stay here until the next launch.
      std::vector<CameraFrameReference> clones;
      clones.reserve(views.size());
      for (const auto& view : views) clones.push_back(view.clone());
      keptFrames = std::move(clones);
      std::vector<TrackingFrame> frames = prepareTrackingFrames(keptFrames, config.useColor, 1000.0 / double(config.metric));
      pendingTask.emplace([this, config, frames = std::move(frames), cameraFromWorld]() {
        return runTrackingStep(config, frames, cameraFromWorld);
      });
    }
  }

  if (!lastResult) {
    PipelineResult initial;
    if (const auto& first = views.front().greyImage) {
      initial.trackingState.trackingImageWidth = static_cast<uint32_t>(first->getWidth());
      initial.trackingState.trackingImageHeight = static_cast<uint32_t>(first->getHeight());
      initial.trackingState.timeStamp = first->getTimeStamp();
    }
    initial.pose = cameraFromWorld.inverse() * fallbackPose(cameraFromWorld, config);
    initial.status = TrackingStatus::NoPose;
    if (config.debugLevel != 0) {
      initial.debugImages.images.push_back(std::make_shared<ImageGREY>());
      initial.debugImages.debugImagesEnabled = true;
    }
    lastResult = std::move(initial);
  }
  return *lastResult;
}

void ModelTrackerPipelineAsync::recordFrame(const ModelTrackerConfig& config,
                                            const std::vector<CameraFrameReference>& views,
                                            const EuclideanTransform& cameraFromWorld,
                                            const SimilarityTransform& publishedPose) {
  if (!recorder) return;
  std::vector<ColorDepthImagePair> frames(views.size());
  for (size_t i = 0; i < views.size(); ++i) copyRecordingImage(views[i], frames[i].image);
  if (frames.size() == 1) {
    frames[0].intrinsicDisplay = views[0].displayIntrinsic;
    if (config.slam.extendibleTracking) frames[0].extrinsicSlam = cameraFromWorld;
    if (config.imageRecorder.recordAdditional) frames[0].cameraPose = publishedPose;
  }
  recorder->writeFrames(frames);
}

SimilarityTransform ModelTrackerPipelineAsync::fallbackPose(const EuclideanTransform& cameraFromWorld,
                                                            const ModelTrackerConfig& config) {
  SimilarityTransform pose =
      config.initPose ? AlignUpVectorAction::rotateToAlignUpVector(SimilarityTransform(*config.initPose, 1.0),
                                                                   cameraFromWorld, config.constraint)
                      : SimilarityTransform(makeDistantPose(config.metric), 1.0);
  pose.setValid(false);
  return pose;
}

void ModelTrackerPipelineAsync::storeResult(PipelineResult result) {
  lastResult = std::move(result);
  if (isLost(lastResult->trackingState))
    poseSmoother.reset();
  else
    poseSmoother.setTarget(lastResult->pose);
}

ModelTrackerPipelineAsync::PipelineResult ModelTrackerPipelineAsync::runTrackingStep(
    const ModelTrackerConfig& config, const std::vector<TrackingFrame>& frames,
    const EuclideanTransform& cameraFromWorld) {
  std::lock_guard<std::mutex> lock(mutex);
  if (resetRequested.exchange(false)) pipeline.resetScaleEstimation();
  return pipeline.trackFrame(config, frames, cameraFromWorld);
}

}  // namespace KRV
