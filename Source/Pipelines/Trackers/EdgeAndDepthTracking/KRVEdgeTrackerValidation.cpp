// The verdict of the edge tracker on an optimised pose.
#include <algorithm>

#include "DataBases/Camera/KRVPoseHelpers.h"
#include "EdgeAndDepthTracking/KRVEdgeTracker.h"
#include "EdgeTracker/KRVEdgeTrackingValidator.h"
#include "EdgeTracker/KRVPoseConditioning.h"

namespace KRV::EdgeAndDepthTracking {

// The fixed thresholds apply to both kinds of step; useInit changes only the quality bound. With
// the default configuration that bound is 0.6 for an initialising step and 0.55 for a tracking
// step.
EdgeTrackingValidationSettings makeValidationSettings(const TrackingConfiguration& configuration, bool useInit) {
  EdgeTrackingValidationSettings settings;
  settings.gradientThreshold = 3.0;
  settings.maxAngle = 0.5;
  settings.minQuality = useInit ? configuration.minInitQuality : configuration.minTrackingQuality;
  settings.minNumOfCorresp = configuration.minNumOfCorrespondences;
  settings.minNumOfCorrespWithHypoth = 5;
  settings.minDistributionRatio = 0.05;
  settings.minStdDeviationB = configuration.minStdDeviation;
  settings.edgeFilter = 1;
  return settings;
}

bool isMotionPlausible(const SimilarityTransform& previousPose, const SimilarityTransform& pose,
                       const TrackingConfiguration& configuration) {
  return posesWithinTolerance(previousPose, pose, configuration.metric, configuration.maxPositionUpdate,
                              configuration.maxOrientationUpdate);
}

// The verdict is the validity flag of result.pose. This method only ever clears that flag, and the
// validation figures and per-camera verdicts are filled in for a rejected pose too.
TrackingResult EdgeTracker::validate(const SimilarityTransform& previousPose, const SimilarityTransform& pose,
                                     const std::optional<Eigen::MatrixXd>& normalMatrix,
                                     const std::vector<CameraView>& views,
                                     const std::vector<LineControlPointList>& correspondences,
                                     const TrackingConfiguration& configuration, bool useInit) const {
  TrackingResult result;
  result.pose = pose;
  EdgeTrackingValidationSettings settings = makeValidationSettings(configuration, useInit);

  std::vector<EdgeTrackingViewData> inputs;
  inputs.reserve(views.size());
  // Inputs stay aligned with the views by index. A view without a correspondence list gets an
  // empty one, so the lookup never runs past the end.
  for (std::size_t i = 0; i < views.size(); ++i)
    inputs.push_back({views[i].validationImage, views[i].intrinsics, views[i].extrinsic,
                      i < correspondences.size() ? correspondences[i] : LineControlPointList{}});
  std::vector<EdgeTrackingValidationResult> cameras = EdgeTrackingValidator::processViews(pose, inputs, settings);

  // The copy differs from the merged settings in the quality bound alone, and only when
  // minQualityPerCam is above 0. At its default of -1 each camera is held to the same bound as the
  // merged result.
  EdgeTrackingValidationSettings perCamera = settings;
  const bool perCameraQuality = configuration.minQualityPerCam > 0.0;
  if (perCameraQuality) perCamera.minQuality = configuration.minQualityPerCam;
  uint64_t validCameras = 0;
  result.cameraValid.reserve(cameras.size());
  for (EdgeTrackingValidationResult& camera : cameras) {
    const bool valid = camera.isValid(perCamera);
    result.cameraValid.push_back(valid);
    if (valid) ++validCameras;
  }
  // Capped at the number of views, so a configured minimum of 3 with 2 views asks for both. The
  // default of 0 asks for none.
  const uint64_t requiredCameras = std::min<uint64_t>(views.size(), configuration.minNumberOfValidViews);

  // With a per-camera bound, cameras that failed it are left out of the merged figures. Without
  // one, failing cameras are merged as well and can pull the total down.
  if (perCameraQuality) {
    std::vector<EdgeTrackingValidationResult> accepted;
    for (std::size_t i = 0; i < cameras.size(); ++i)
      if (result.cameraValid[i]) accepted.push_back(cameras[i]);
    result.validation = EdgeTrackingValidator::sumResults(accepted);
  } else {
    result.validation = EdgeTrackingValidator::sumResults(cameras);
  }

  result.poseConditioning.reset();
  // The size test must precede the copy into the fixed 6 x 6 matrix below. When it fails, the
  // conditioning stays reset and the ratio bounds are not applied.
  if (normalMatrix && normalMatrix->rows() == 6 && normalMatrix->cols() == 6 && result.pose.isValid()) {
    std::vector<EuclideanTransform> extrinsics;
    extrinsics.reserve(views.size());
    for (const CameraView& view : views) extrinsics.push_back(view.extrinsic);
    std::vector<LineControlPointList> lists(correspondences.begin(), correspondences.end());
    const Eigen::Matrix<double, 6, 6> information = *normalMatrix;
    result.poseConditioning = computePoseConditioning(lists, extrinsics, result.pose, information);
    const std::array<double, 2> ratios = result.poseConditioning.ratios();
    // A ratio equal to its bound already rejects the pose. With the default bounds of -1, only
    // ratios of -1 or less do.
    if (ratios[0] <= configuration.poseSingularValueRatioMin || ratios[1] <= configuration.poseInverseConditionNumberMin)
      result.pose.setValid(false);
  }

  // The merged result is judged by the step's own quality bound, even when the cameras were judged
  // by another.
  if (!result.validation.isValid(settings) || !isMotionPlausible(previousPose, pose, configuration) ||
      validCameras < requiredCameras)
    result.pose.setValid(false);
  return result;
}

}  // namespace KRV::EdgeAndDepthTracking
