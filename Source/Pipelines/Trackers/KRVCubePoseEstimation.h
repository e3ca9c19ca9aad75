#pragma once

// The pose of a calibration cube (ChArUco boards on its faces) in one grey
// camera image: the boards' corners are detected, their 2D-3D
// correspondences collected, a start pose computed from them and refined by
// the robust reprojection-error solve; the result counts as tracked when the
// refinement converged within the configured final error. Also the cube
// tracker's configuration record, its JSON reader and its attribute setter.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <json/value.h>
#include <opencv2/aruco.hpp>

#include "Base/KRVExport.h"
#include "ChArUco/KRVCharucoCube.h"
#include "ChArUco/KRVCharucoDetection.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV {

struct KW_EXPORT CubeTrackerConfig {
  CubeTrackerConfig();
  /// The detection settings; the debug level (`debugImage`) starts at 0.
  CharucoDetectionParameters detection;
  cv::Ptr<cv::aruco::DetectorParameters> detectorParameters;
  /// Largest accepted final error of the refinement; negative: no check.
  double maxFinalError = 10.0;
  std::shared_ptr<CharucoCube> cube;

  /// "debugLevel", "maxFinalError", "minimumNumberOfChessboardCorners",
  /// "minimumRefinementWindowSize", "refinementWindowSafetyFactor" (JSON
  /// texts, read as int or double); false for any other name.
  bool setAttribute(const std::string& name, const std::string& value);
};

struct CubeInput {
  std::shared_ptr<ImageGREY> image = std::make_shared<ImageGREY>();
  IntrinsicData intrinsics;
};

struct CubePoseResult {
  /// Camera from cube; invalid when not tracked.
  EuclideanTransform pose;
  std::optional<ImageRGBA> debugImage;
  /// The correspondences found, also when the pose is invalid.
  uint64_t numberOfCorrespondences = 0;
};

/// "minimumNumberOfChessboardCorners" and "minimumRefinementWindowSize"
/// (non-negative integers), "refinementWindowSafetyFactor" (converting
/// double) over the defaults; a null `json` keeps them all.
KW_EXPORT CharucoDetectionParameters parseCubeDetectionSettings(const Json::Value& json);

/// "maxFinalError" (10.0), "detector", default ArUco detector parameters
/// and the cube of "CubeSpecificationURI" or "CubeSerial".
KW_EXPORT CubeTrackerConfig parseCubeTrackerConfig(const Json::Value& parameters);

/// Detects the cube's boards (writing the results into them) and estimates
/// the cube's pose. Uncalibrated intrinsics with four or more corners throw
/// RuntimeException.
KW_EXPORT CubePoseResult estimateCubePose(CharucoCube& cube, const CubeInput& input, const CubeTrackerConfig& config);

/// The pose part of estimateCubePose for correspondences already collected:
/// the start pose from them, and with six or more the refinement and the
/// final-error check.
KW_EXPORT EuclideanTransform estimateCubePoseFromCorrespondences(
    CorrespondencyContainerT<HomgPointsCovCorrespondency>& correspondences, const IntrinsicData& intrinsics,
    double maxFinalError);

}  // namespace KRV
