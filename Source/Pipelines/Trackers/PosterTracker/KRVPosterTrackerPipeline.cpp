#include "PosterTracker/KRVPosterTrackerPipeline.h"

#include <cstring>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVCamera.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "PosterTracker/KRVFeaturePoseEstimation.h"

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
  const ImagePyramid pyramid(greyFrame, 5, 3, 1);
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
  // 11-12. Corner refinement; a poster too large in the image keeps the tracked pose.
  const PosterPoseResult refined = cornerTracker.estimatePose(pyramid, Camera(input.intrinsics, start), *posterModel);
  refinedPose = refined.pose;
  if (refined.sizeClass != PosterPoseResult::TooLarge) currentPose = refined.pose;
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
  } else if (config.featurePrediction && prediction.isValid()) {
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
