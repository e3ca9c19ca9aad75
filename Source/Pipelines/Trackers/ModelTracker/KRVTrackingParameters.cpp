/*
 * Translates the tracker's flat configuration into the nested settings that one tracking step
 * consumes. The builders call each other from the outside in: the search settings contain the
 * edge-tracking settings, these contain the asynchronous creation settings, and those contain the
 * creator and cache parts. Values needed at several levels, such as the metric and the
 * depth-tracking switch, are read from the same configuration each time, so the levels agree as
 * long as one call builds the whole tree.
 */
#include "ModelTracker/KRVTrackingParameters.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "ModelTracker/KRVDebugDrawer.h"

namespace KRV {

using namespace EdgeAndDepthTracking;

CorrespondencyCreator::Configuration makeCreatorConfiguration(const ModelTrackerConfig& config) {
  CorrespondencyCreator::Configuration c;
  c.laplaceThreshold = config.laplaceThreshold;
  c.normalThreshold = config.normalThreshold;
  c.textureColorSensitivity = config.textureColorSensitivity;
  c.metric = config.metric;
  c.lineModelRenderSize = config.lineModelRenderSize;
  // An explicitly given render size switches the fitting off; the size itself is copied above in
  // both cases.
  c.fitRenderSizeToObject = !config.lineModelRenderSizeGiven;
  // Tests the raw field, while `c.sampleDensity` below takes the result of getSampleDensity(), so
  // a density is passed along in either case.
  c.sampleDensityFromRenderSize = !config.sampleDensity;
  c.enableEdgeFilter = config.enableEdgeFilter;
  c.useDepthTracking = config.useDepthTracking;
  c.sampleDensity = config.getSampleDensity();
  c.useExternalEdgeShader = config.useExternalEdgeShader;
  c.verifyLaplaceResult = config.verifyLaplaceResult;
  // An equality test, unlike `c.debug` in makeEdgeTrackingParameters, which is set from level 1
  // upwards: level 1 gives `debug` without `debugOutput`.
  c.debugOutput = config.debugLevel == 2;
  return c;
}

CorrespondencyCache::Configuration makeCacheConfiguration(const ModelTrackerConfig& config) {
  CorrespondencyCache::Configuration c;
  c.useDepthTracking = config.useDepthTracking;
  c.rotationTolerance = config.keyFrameRotation;
  // The cast makes this a floating-point division whatever type the metric has: a distance of 50
  // with a metric of 1000 gives 0.05.
  c.positionTolerance = config.keyFrameDistance / static_cast<double>(config.metric);
  c.focalLengthTolerance = 0.1;
  // Neither value has an upper bound in the configuration: the product
  // saturates instead of wrapping into a small or negative (unlimited) size.
  constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
  // The multi-view count replaces the number of cameras; the two are not added or multiplied.
  const uint64_t viewCount =
      config.motionBasedMultiview ? config.motionBasedMultiview->viewCount : config.trackingCameras.size();
  // Capping the count before the multiplication keeps the product of two 32-bit magnitudes within
  // 64 bits, so the clamp below sees the true value.
  const int64_t views = static_cast<int64_t>(std::min<uint64_t>(viewCount, kLargest));
  // A size of 100 with 2 views gives 200, and -1 with 3 views gives -3, which is still negative.
  c.maxEntries = static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(config.lineModelBufferSize) * views, -kLargest - 1, kLargest));
  return c;
}

CorrespondencyCreatorAsync::Configuration makeCorrespondencyCreatorConfiguration(const ModelTrackerConfig& config) {
  CorrespondencyCreatorAsync::Configuration c;
  c.creator = makeCreatorConfiguration(config);
  c.cache = makeCacheConfiguration(config);
  c.synchronous = config.synchronous || config.isStaticSceneActive();
  c.lineModelGeneration = config.lineModelGeneration;
  c.disableCorrespondencyCaching = config.disableCorrespondencyCaching;
  return c;
}

TrackingConfiguration makeEdgeTrackingParameters(const ModelTrackerConfig& config) {
  TrackingConfiguration c;
  // Takes nothing from the configuration: the same preset applies with `useDepthTracking` on or
  // off.
  c.lmSettings = makeDepthOptimizerSettings();
  c.lineGradientThreshold = config.lineGradientThreshold;
  c.maxNumOfCorrespondences = config.maxNumOfCorrespondences;
  c.lineSearchLengthInitRelative = config.lineSearchLengthInitRelative;
  c.lineSearchLengthTrackingRelative = config.lineSearchLengthTrackingRelative;
  c.constraintType = config.getConstraintTypeId();
  c.extendibleTracking = config.slam.extendibleTracking;
  c.poseSingularValueRatioMin = config.poseSingularValueRatioMin;
  c.poseInverseConditionNumberMin = config.poseInverseConditionNumberMin;
  c.minNumOfCorrespondences = config.minNumOfCorrespondences;
  c.minStdDeviation = config.minStdDeviation;
  c.minInitQuality = config.minInitQuality;
  c.minTrackingQuality = config.minTrackingQuality;
  c.minQualityPerCam = config.minQualityPerCam;
  c.metric = config.metric;
  c.maxPositionUpdate = config.maxPositionUpdate;
  c.maxOrientationUpdate = config.maxOrientationUpdate;
  c.disablePoseEstimation = config.disablePoseEstimation;
  c.debug = config.debugLevel > 0;
  c.minNumberOfValidViews = config.minNumberOfValidViews;
  c.creation = makeCorrespondencyCreatorConfiguration(config);
  c.useDepthTracking = config.useDepthTracking;
  c.perCorrespondenceStatistics = config.debugDrawing.colorMode == DebugDrawer::kPerCorrespondencyColorMode;
  c.motionBasedMultiview = config.motionBasedMultiview;
  return c;
}

InitPoseSearchSettings makeTrackingSettings(const ModelTrackerConfig& config) {
  InitPoseSearchSettings s;
  // Order matters to whoever reads this list by index: without `initPose` the first additional
  // pose moves to index 0, and with neither the list is empty.
  if (config.initPose) s.initPoses.push_back(*config.initPose);
  s.initPoses.insert(s.initPoses.end(), config.additionalInitPoses.begin(), config.additionalInitPoses.end());
  s.reduceCandidates = config.useClustering;
  s.refineCandidates = config.perCameraPreRefinement;
  s.symmetryInvariants = config.modelSymmetries;
  s.metric = config.metric;
  s.autoInitRotation = static_cast<int32_t>(config.deviceOrientation);
  s.configuration = makeEdgeTrackingParameters(config);
  return s;
}

}  // namespace KRV
