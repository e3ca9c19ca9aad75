#pragma once

// How far tracking may lean on an external SLAM source (a device pose in a
// world of its own, delivered beside each image). Read by the model tracker,
// the camera device and the poster tracker from the same six keys.

#include <cstdint>
#include <optional>
#include <utility>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "cpptempl/cpptemplData.h"

namespace KRV {

struct KW_EXPORT SLAMConfiguration {
  bool extendibleTracking = false;
  bool estimateWorldScale = false;
  bool legacyCameraMode = false;
  bool simulateExternalSLAM = false;
  /// Unset: no limit on frames in a row predicted by SLAM alone.
  std::optional<int64_t> allowedNumberOfFramesSLAMPrediction;
  /// Negative: no limit on SLAM-predicted frames with the object in view.
  int32_t allowedNumberOfFramesSLAMPredictionObjectVisible = 180;

  /// Reads the keys over `defaults`; "extendibleTracking" without
  /// "simulateExternalSLAM" is switched off with a code-705 issue. Throws the
  /// parameter exceptions for values that cannot be converted.
  static std::pair<SLAMConfiguration, InitIssueList> parse(const Json::Value& params,
                                                           SLAMConfiguration defaults);
  static Json::Value toJson(const SLAMConfiguration& configuration);
  /// {"EXTERNAL_SLAM": "1" | "0"}
  static cpptempl::data_map toTemplateData(const SLAMConfiguration& configuration);
  static bool isWorldScaleEstimationEnabled(const SLAMConfiguration& configuration);
};

/// Whether the running system offers an external SLAM source: never here.
KW_EXPORT bool systemHasExternalSLAM();

}  // namespace KRV
