#pragma once

// The settings of one edge-and-depth tracking step, built by the model
// tracker from its configuration at every step, and the two optimiser
// presets the step uses: the depth path's and the edge pose optimisation's.
// Copies never share an estimator object: the estimator settings make their
// own on copy (a robustifier without a one-component estimator becomes least
// squares in the copy, with a warning).

#include <cstdint>
#include <optional>

#include "Base/KRVExport.h"
#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorAsync.h"
#include "EdgeAndDepthTracking/KRVMotionBasedMultiviewParameters.h"
#include "LMOptimization/KRVLMOptimizerSettings.h"

namespace KRV::EdgeAndDepthTracking {

/// The defaults with iteration limit 30, smallest error change 4e-5, 15
/// unsuccessful steps in a row, estimator parameter 0.8 and the Geman-McClure
/// robustifier (11).
KW_EXPORT LMOptimizerSettingsT<1> makeDepthOptimizerSettings();
/// The defaults with iteration limit 30, initial damping 4e-6, smallest error
/// change 4e-5, 15 unsuccessful steps in a row, estimator parameter 2.5,
/// parameter mode "ADAPTIVEMEDIAN", the estimator flag set and the
/// Geman-McClure robustifier (11).
KW_EXPORT LMOptimizerSettingsT<1> makeEdgeOptimizerSettings();

struct KW_EXPORT TrackingConfiguration {
  /// The depth path's optimiser settings.
  LMOptimizerSettingsT<1> lmSettings = makeDepthOptimizerSettings();
  double lineGradientThreshold = 40.0;
  /// Per-camera bound of the measurements; below 1: no limit.
  int32_t maxNumOfCorrespondences = -1;
  double lineSearchLengthInitRelative = 0.05;
  double lineSearchLengthTrackingRelative = 0.03125;
  /// 5 no constraint, 6 one-axis rotation, 4 the legacy no-constraint form.
  int32_t constraintType = 5;
  /// Handed unchanged to the pose optimiser.
  bool extendibleTracking = false;
  double poseSingularValueRatioMin = -1.0;
  double poseInverseConditionNumberMin = -1.0;
  int32_t minNumOfCorrespondences = 50;
  double minStdDeviation = 8.0;
  double minInitQuality = 0.6;
  double minTrackingQuality = 0.55;
  /// Used when greater than 0.
  double minQualityPerCam = -1.0;
  /// Millimetres per model unit.
  float metric = 1.0f;
  double maxPositionUpdate = 1e9;
  /// Degrees.
  double maxOrientationUpdate = 60.0;
  bool disablePoseEstimation = false;
  bool debug = false;
  uint64_t minNumberOfValidViews = 0;
  CorrespondencyCreatorAsync::Configuration creation;
  bool useDepthTracking = false;
  /// The line model is drawn per correspondence, so the step keeps inlier
  /// statistics.
  bool perCorrespondenceStatistics = false;
  std::optional<MotionBasedMultiviewParameters> motionBasedMultiview;
};

}  // namespace KRV::EdgeAndDepthTracking
