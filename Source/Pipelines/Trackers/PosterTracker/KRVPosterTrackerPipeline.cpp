#include "PosterTracker/KRVPosterTrackerPipeline.h"

#include <cstring>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVCamera.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "PosterTracker/KRVFeaturePoseEstimation.h"
#include "PosterTracker/KRVPosterAppearanceCheck.h"

namespace KRV {

namespace {

EuclideanTransform invalidIdentity() {
  EuclideanTransform pose;
  pose.setValid(false);
  return pose;
}

EuclideanTransform withFlag(const EuclideanTransform& pose, bool valid) {
  EuclideanTransform copy = pose;
  copy.setValid(valid);
  return copy;
}

/// `second` applied first; valid when both are.
EuclideanTransform compose(const EuclideanTransform& first, const EuclideanTransform& second) {
  return withFlag(first * second, first.isValid() && second.isValid());
}

const EuclideanTransform& identityWorld() {
  static const EuclideanTransform identity = EuclideanTransform::identity();
  return identity;
}

}  // namespace

PosterTrackerPipeline::PosterTrackerPipeline(const PosterTrackerConfig& configuration, InitIssueList& warnings)
    : config(configuration),
      greyFrame(std::make_shared<ImageGREY>()),
      posterModel(std::make_shared<KLTPosterModel>(
          configuration.imageURI, static_cast<uint32_t>(std::max(configuration.processingWidth, 0)),
          static_cast<uint32_t>(configuration.gaussMaskSize), configuration.transformTranslation,
          configuration.transformRotation, warnings, configuration.realWidth)),
      currentPose(invalidIdentity()),
      worldFromPoster(invalidIdentity()),
      lastValidPose(invalidIdentity()),
      refinedPose(invalidIdentity()),
      initializer(std::make_unique<PosterInitializer>(posterModel, configuration.maxReferenceDescriptors,
                                                      configuration.descriptorPatchSize, -1)),
      affineFeatureTracker(std::make_unique<KLTAffineTracker>(8, 40.0)),
      featureTracker(std::make_unique<KLTTranslationTracker>(25.0)) {
  config.warnings.clear();
}

PosterTrackerPipeline::~PosterTrackerPipeline() {
  featureTracker.reset();
  affineFeatureTracker.reset();
  initializer.reset();
  debugImage.reset();
  posterModel.reset();
  framePyramid.reset();
  greyFrame.reset();
}

void PosterTrackerPipeline::setImage(const Image& image) {
  const uint32_t width = image.getWidth(), height = image.getHeight();
  if (const auto* grey = dynamic_cast<const ImageGREY*>(&image)) {
    greyFrame->setTimeStamp(grey->getTimeStamp());
    greyFrame->allocate(width, height);
    std::memcpy(greyFrame->getPixels(), grey->getPixels(), std::size_t(width) * height * sizeof(PixelGREY));
  } else if (const auto* rgba = dynamic_cast<const ImageRGBA*>(&image)) {
    greyFrame->setTimeStamp(rgba->getTimeStamp());
    greyFrame->allocate(width, height);
    const auto* in = reinterpret_cast<const uint8_t*>(rgba->getPixels());
    auto* out = reinterpret_cast<uint8_t*>(greyFrame->getPixels());
    for (std::size_t i = 0, n = std::size_t(width) * height; i < n; ++i, in += 4) {
      out[i] = static_cast<uint8_t>((unsigned(in[0]) + 2u * unsigned(in[1]) + unsigned(in[2])) >> 2);
    }
  } else {
    throw InternalError("PosterTrackerPipeline::apply: Unsupported image type " + image.getType().getName());
  }
}

PosterFrameResult PosterTrackerPipeline::apply(const PosterFrameInput& input) {
  // 1-2. The grey frame.
  if (!input.image || std::size_t(input.image->getWidth()) * input.image->getHeight() == 0) {
    throw InternalError("PosterTrackerPipeline::setImage: input image is empty");
  }
  setImage(*input.image);
  // 3. The frame's pyramid.
  if (framePyramid)
    framePyramid->calculatePyramid(greyFrame, 5, 3, 1);
  else
    framePyramid = std::make_unique<ImagePyramid>(greyFrame, 5, 3, 1);
  const ImagePyramid& pyramid = *framePyramid;
  // 4-5. SLAM prediction.
  const bool slamValid = input.slamPose.isValid();
  const bool extendible = config.slam.extendibleTracking;
  if (extendible && worldFromPoster.isValid()) {
    worldFromPoster.setValid(slamValid);
    if (slamValid && !currentPose.isValid()) currentPose = compose(input.slamPose, worldFromPoster);
  }
  // 6. Detection while not tracked.
  bool detected = false;
  EuclideanTransform detection = invalidIdentity();
  if (state != 0) {
    if (config.debugLevel != 0 && !debugImage) debugImage = std::make_shared<ImageRGB>();
    currentPose = initializer->initialize(*greyFrame, input.intrinsics, debugImage,
                                          config.descriptorMatchingDistictness);
    detection = currentPose;
    detected = currentPose.isValid();
  }
  // 7. Affine feature tracking.
  KLTModel& kltModel = *posterModel->getKLTModel();
  currentPose = trackFeatures(*affineFeatureTracker, pyramid, input.intrinsics, currentPose, identityWorld(),
                              kltModel, false, 4.0f);
  // 8. The SLAM anchor.
  if (extendible && slamValid && currentPose.isValid()) worldFromPoster = compose(input.slamPose.inverse(), currentPose);
  // 9. Feature prediction.
  EuclideanTransform prediction = invalidIdentity();
  if (config.featurePrediction) {
    if (currentPose.isValid()) {
      framesWithoutTracking = 0;
    } else {
      ++framesWithoutTracking;
      prediction = trackFeatures(*featureTracker, pyramid, input.intrinsics, withFlag(currentPose, true),
                                 identityWorld(), kltModel, true, -1.0f);
    }
  }
  // 10. The refinement's start pose.
  EuclideanTransform start = invalidIdentity();
  if (detected) {
    start = detection;
  } else if (currentPose.isValid()) {
    start = currentPose;
  } else if (config.featurePrediction && prediction.isValid()) {
    start = prediction;
  } else if (refinedPose.isValid()) {
    start = refinedPose;
  }
  // 11-12. Corner refinement. Neither the refinement nor the feature tracking
  // judges whether the frame shows the poster where their pose puts it: the
  // corner alignment also converges on a plain wall or a wrong part of the
  // scene (from corners left by an earlier frame, or from a stale start
  // pose), and would keep the pose there. So the frame's pose is the first
  // of the refined pose (unless the poster is too large for the refinement)
  // and the feature-tracked pose that the frame's appearance confirms; the
  // feature-tracked pose also carries frames in which an occluder makes the
  // refinement fail. A rejected refinement is not the next frame's start.
  const PosterPoseResult refined =
      cornerTracker.estimatePose(pyramid, Camera(input.intrinsics, start), *posterModel);
  refinedPose = refined.pose;
  const auto confirmed = [&](const EuclideanTransform& pose) {
    return pose.isValid() && PosterAppearanceCheck::confirms(pyramid, input.intrinsics, pose, *posterModel);
  };
  const bool useRefined = refined.sizeClass != PosterPoseResult::TooLarge;
  if (useRefined && confirmed(refined.pose)) {
    currentPose = refined.pose;
  } else {
    if (refined.pose.isValid()) refinedPose.setValid(false);
    if (!confirmed(currentPose)) currentPose = withFlag(useRefined ? refined.pose : currentPose, false);
  }
  // 13. Tracked?
  bool tracked = currentPose.isValid();
  if (tracked) lastValidPose = currentPose;
  // 14. SLAM fallback.
  if (extendible && worldFromPoster.isValid() && slamValid && !tracked) {
    currentPose = compose(input.slamPose, worldFromPoster);
    lastValidPose = currentPose;
    state = 1;
    tracked = currentPose.isValid();
  }
  // 15. Result and state.
  PosterFrameResult result;
  if (tracked) {
    result.pose = withFlag(currentPose, true);
    if (state != 1) state = 0;
  } else if (config.featurePrediction && confirmed(prediction)) {
    result.pose = withFlag(prediction, true);
    if (state != 1) state = 0;
  } else {
    result.pose = withFlag(lastValidPose, false);
    state = 2;
  }
  // 16.
  result.quality = getQuality();
  result.debugImage = debugImage;
  result.state = state;
  return result;
}

void PosterTrackerPipeline::resetHard() {
  currentPose = invalidIdentity();
  lastValidPose = invalidIdentity();
  if (config.slam.extendibleTracking) worldFromPoster = invalidIdentity();
}

double PosterTrackerPipeline::getQuality() const {
  return state == 2 ? 0.0 : posterModel->getKLTModel()->getTrackingQuality();
}

}  // namespace KRV
