#pragma once

// The head-mounted-device model tracker runs on devices that track the world
// themselves. Before its node description reaches the model tracker's own
// load, the "parameters" object is adjusted to that: the device's SLAM is
// always used and never rescaled, fewer KLT features are predicted, the
// correspondence count is unlimited by default and the edge filter is off by
// default. Settings the device overrides come back as code-705 issues.

#include <utility>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"

namespace KRV {

/// A copy of the node `description` whose "parameters" object is adjusted
/// for the head-mounted device, with the issues of the adjustment; the
/// device's node load hands the copy to the model tracker's load and
/// reports these issues before that load's. On the copy of "parameters":
///  - "estimateWorldScale" is removed when present (code 705);
///  - "maxKLTPredictionFeatures" becomes 40 when absent or null;
///  - "extendibleTracking" becomes true (code 705 when it read as false; an
///    unreadable value logs a WARNING and counts as true);
///  - "maxNumOfCorrespondences" becomes -1 when absent or null; a value of 0
///    or more is kept and logged as a performance WARNING;
///  - "enableEdgeFilter" is written back as a bool, false when absent.
/// Throws ParameterWrongType<Json::Value> when "parameters" is missing or no
/// object, and ParameterWrongType<int>/<bool> for a "maxNumOfCorrespondences"
/// or "enableEdgeFilter" that cannot be converted; `description` is never
/// changed.
KW_EXPORT std::pair<Json::Value, InitIssueList> adjustHoloLensTrackerDescription(const Json::Value& description);

}  // namespace KRV
