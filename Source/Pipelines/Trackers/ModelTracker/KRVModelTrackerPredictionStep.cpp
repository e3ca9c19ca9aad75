// What the next frames predict from, kept current after every edge
// tracking: the learned re-initialisation templates, the object's pose in
// the SLAM world (with the estimated scale when enabled), the pose delay
// line and the KLT models of the feature-point prediction.
#include "Base/KRVException.h"
#include "ModelTracker/KRVKLTPredictor.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"

namespace KRV {

namespace {

constexpr const char* kScaledMultiView = "MultiView tracking with scaling estimation is not supported.";

LineControlPointList controlPointsOf(LineControlPointCorrespondencyContainer& container) {
  LineControlPointList points;
  points.reserve(container.size());
  for (LineControlPointCorrespondency& point : container) points.push_back(&point);
  return points;
}

}  // namespace

void ModelTrackerPipeline::updatePredictors(const ModelTrackerConfig& config, const SimilarityTransform& pose,
                                            const EuclideanTransform& slamPose,
                                            const std::vector<TrackingFrame>& frames,
                                            std::optional<CorrespondenceSets>& correspondenceSets) {
  if (!pose.isValid()) {
    poseDelay.settle();
    // Features that carried the pose alone for the longest allowed run are
    // not trusted any more.
    if (config.useKLTPrediction && stateHistory.allCritical(config.maxFramesFeaturePrediction))
      for (const std::shared_ptr<KLTModel>& model : kltModels)
        if (model) model->clear();
    return;
  }

  if (config.learnTemplates && stateHistory.allTracked(config.frameCounterThreshold))
    reinitialization.learn(toMatchingFrames(frames), pose, makeDOTLearningSettings(config));

  if (config.slam.extendibleTracking && slamPose.isValid()) {
    std::optional<SimilarityTransform> worldPose;
    if (!SLAMConfiguration::isWorldScaleEstimationEnabled(config.slam)) {
      worldPose = slamPose.inverse() * pose;
    } else {
      if (frames.size() > 1) throw InternalError(kScaledMultiView);
      const EuclideanTransform& camera = frames.front().view.extrinsic;
      const ScalingEstimator::ScalingFrame frame{(camera * pose).getEuclideanTransform(), camera * slamPose};
      worldPose = scalingEstimator.addFrame(config.metric, frame);
    }
    if (worldPose) {
      worldScaleTransform = *worldPose;
      poseDelay.push(*worldPose);
    }
  }

  seedFeatures(config, pose, frames, correspondenceSets);
}

void ModelTrackerPipeline::seedFeatures(const ModelTrackerConfig& config, const SimilarityTransform& pose,
                                        const std::vector<TrackingFrame>& frames,
                                        std::optional<CorrespondenceSets>& correspondenceSets) {
  // The features are seeded on the object's surface, and the edge
  // tracking's control points fill the rest of the budget. The depth path
  // gives no control points; its features come from the surface alone, so
  // that its next frame also starts from the feature prediction.
  if (config.useKLTPrediction) {
    std::vector<KLTCameraUpdate> cameras;
    cameras.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size() && i < kltModels.size(); ++i) {
      if (correspondenceSets && i >= correspondenceSets->size()) break;
      cameras.push_back({frames[i].pyramid, frames[i].view.intrinsics,
                         correspondenceSets ? controlPointsOf((*correspondenceSets)[i]) : LineControlPointList{},
                         frames[i].view.extrinsic, kltModels[i]});
    }
    KLTPredictor::updateModelsOnSurface(cameras, *scene, pose, config.maxKLTPredictionFeatures);
  }
}

}  // namespace KRV
