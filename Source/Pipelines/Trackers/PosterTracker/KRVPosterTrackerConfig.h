#pragma once

// The poster tracker's parameters: read from the "parameters" object of its
// tracker configuration entry with their defaults, ranges and warnings, the
// SLAM options among them, and written back as JSON.

#include <array>
#include <cstdint>
#include <string>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "Pipelines/KRVSLAMConfiguration.h"

namespace KRV {

struct KW_EXPORT PosterTrackerConfig {
  std::string imageURI;
  bool featurePrediction = true;
  /// Kept and written back; 3 under extendible tracking.
  int32_t maxFramesFeaturePrediction = 15;
  /// The poster's printed width in world units; 0 or less keeps pixel units.
  float realWidth = -1.0f;
  int32_t gaussMaskSize = 5;
  int32_t maxReferenceDescriptors = 500;
  double descriptorMatchingDistictness = 0.8;
  int32_t descriptorPatchSize = 31;
  int32_t processingWidth = 0;
  /// Rotation vector and translation placing the poster plane in the model.
  std::array<double, 3> transformRotation{0.0, 0.0, 0.0};
  std::array<double, 3> transformTranslation{0.0, 0.0, 0.0};
  int32_t debugLevel = 0;
  SLAMConfiguration slam;
  InitIssueList warnings;
};

/// Reads the keys in their fixed order; values out of range or of the wrong
/// kind fall back to their defaults with a warning. Throws the parameter
/// exceptions for a missing "imageURI" and for unreadable "realWidth" and
/// "transform" values.
KW_EXPORT PosterTrackerConfig parsePosterTrackerConfig(const Json::Value& parameters);

/// The record's keys in order, the SLAM options merged in.
KW_EXPORT Json::Value writePosterTrackerConfig(const PosterTrackerConfig& config);

}  // namespace KRV
