/*
 * Turns a grey image into a cube pose in one pass: estimateCubePose runs detection, collects the
 * correspondences and passes them to estimateCubePoseFromCorrespondences for the start pose and
 * refinement. The boards inside the cube carry the detection results between these steps, so the
 * cube passed in is modified and the order is fixed. A configuration comes whole from JSON or is
 * changed one attribute at a time, both filling the same record. A lost cube shows only in the
 * pose's valid flag.
 */
#include "Trackers/KRVCubePoseEstimation.h"

#include <vector>

#include "ChArUco/KRVCubeSpecification.h"
#include "DataBases/KRVJsonUtils.h"
#include "LMOptimization/KRVLMOptimizerSettings.h"
#include "ModelTracker/KRVKLTPoseOptimization.h"
#include "ModelTracker/KRVModelTrackerAttributes.h"
#include "TrackingFramework/PoseCalculation/KRVPointPoseAction.h"

namespace KRV {

namespace {

// A missing or null member gives the fallback; anything else must pass the strict reader, which
// throws rather than falling back.
uint32_t strictUnsigned(const Json::Value& json, const std::string& key, uint32_t fallback) {
  if (Parameter::Detail::member(json, key).isNull()) return fallback;
  return Parameter::getStrictOrThrow<uint32_t>(json, key);
}

EuclideanTransform invalidIdentity() {
  EuclideanTransform pose;
  pose.setValid(false);
  return pose;
}

}  // namespace

CubeTrackerConfig::CubeTrackerConfig() : detectorParameters(cv::aruco::DetectorParameters::create()) {
  detection.debugImage = 0.0;
}

bool CubeTrackerConfig::setAttribute(const std::string& name, const std::string& value) {
  using ModelTrackerHelper::parseDoubleAttribute;
  using ModelTrackerHelper::parseIntAttribute;
  if (name == "debugLevel") {
    // Any positive level switches the debug image on: "3" gives 1.0, while "0" and "-1" give 0.0.
    detection.debugImage = parseIntAttribute(value) > 0 ? 1.0 : 0.0;
  } else if (name == "maxFinalError") {
    maxFinalError = parseDoubleAttribute(value);
  } else if (name == "minimumNumberOfChessboardCorners") {
    detection.minNbChessBoardCorners = static_cast<uint32_t>(parseIntAttribute(value));
  } else if (name == "minimumRefinementWindowSize") {
    detection.minimumRefinementWindowSize = static_cast<uint32_t>(parseIntAttribute(value));
  } else if (name == "refinementWindowSafetyFactor") {
    detection.refinementWindowSafetyFactor = parseDoubleAttribute(value);
  } else {
    return false;
  }
  return true;
}

CharucoDetectionParameters parseCubeDetectionSettings(const Json::Value& json) {
  CharucoDetectionParameters settings;
  settings.minNbChessBoardCorners =
      strictUnsigned(json, "minimumNumberOfChessboardCorners", settings.minNbChessBoardCorners);
  settings.minimumRefinementWindowSize =
      strictUnsigned(json, "minimumRefinementWindowSize", settings.minimumRefinementWindowSize);
  settings.refinementWindowSafetyFactor =
      Parameter::getOrDefault<double>(json, "refinementWindowSafetyFactor", settings.refinementWindowSafetyFactor);
  return settings;
}

CubeTrackerConfig parseCubeTrackerConfig(const Json::Value& parameters) {
  CubeTrackerConfig config;
  config.maxFinalError = Parameter::getOrDefault<double>(parameters, "maxFinalError", 10.0);
  // The next assignment replaces all detection settings, and the JSON reader does not read a debug
  // level, so the constructor's value is saved here and put back afterwards.
  const double debugLevel = config.detection.debugImage;
  config.detection = parseCubeDetectionSettings(Parameter::Detail::member(parameters, "detector"));
  config.detection.debugImage = debugLevel;
  config.detectorParameters = cv::aruco::DetectorParameters::create();
  // The cube is looked up in the outer parameters, not in the "detector" member.
  config.cube = loadCubeSpecification(parameters);
  return config;
}

EuclideanTransform estimateCubePoseFromCorrespondences(
    CorrespondencyContainerT<HomgPointsCovCorrespondency>& correspondences, const IntrinsicData& intrinsics,
    double maxFinalError) {
  // Runs before the count is tested, so an exception from the start pose reaches the caller even
  // when four or five correspondences would be rejected below.
  const EuclideanTransform start = PointPoseAction::computePose(correspondences, intrinsics, true, 0.018);
  // The one camera of the problem is the reference camera.
  PoseProblem<HomgPointsCovCorrespondency> problem;
  problem.intrinsics.push_back(intrinsics);
  problem.correspondences.emplace_back();
  problem.correspondences[0].reserve(correspondences.size());
  // The problem holds pointers into the caller's container, which must therefore neither be
  // resized nor destroyed until the refinement is done.
  for (HomgPointsCovCorrespondency& c : correspondences) problem.correspondences[0].push_back(&c);
  problem.cameraExtrinsics.push_back(EuclideanTransform::identity());
  problem.pose = SimilarityTransform(start, 1.0);
  // Five correspondences end here as invalid, six go on: each gives two image equations, so six
  // give twelve for the pose's six degrees of freedom.
  if (countCorrespondences(problem) < 6) return invalidIdentity();

  PoseOptimizationResult refined = optimizePose(problem, LMOptimizerSettings::makeRobust());
  EuclideanTransform pose = refined.pose;
  // The limit is compared at float precision. With 10.0 a final error of 10.0 passes and 10.01
  // fails; with -1 the optimizer's own valid flag decides alone.
  if (float(maxFinalError) >= 0.0f) {
    pose.setValid(pose.isValid() && refined.finalError <= double(float(maxFinalError)));
  }
  // Camera 0's pose (the identity) composed with the refined pose.
  const bool valid = pose.isValid();
  EuclideanTransform result = problem.cameraExtrinsics[0] * pose;
  // Overwrites whatever flag the product carries, so validity depends only on the refinement and
  // the error check.
  result.setValid(valid);
  return result;
}

CubePoseResult estimateCubePose(CharucoCube& cube, const CubeInput& input, const CubeTrackerConfig& config) {
  CubePoseResult result;
  result.pose = invalidIdentity();
  const std::vector<CharucoBoard*> boards = getCharucoBoards(cube);
  std::shared_ptr<ImageRGBA> debug =
      detectCharucoBoards(*input.image, boards, config.detection, config.detectorParameters);
  if (debug) result.debugImage = *debug;
  // Reads what detection has just written into the boards, so it cannot move ahead of that call.
  Marker::CorrespondenceContainer correspondences = collectCorrespondencies(cube);
  result.pose = estimateCubePoseFromCorrespondences(correspondences, input.intrinsics, config.maxFinalError);
  result.numberOfCorrespondences = correspondences.size();
  return result;
}

}  // namespace KRV
