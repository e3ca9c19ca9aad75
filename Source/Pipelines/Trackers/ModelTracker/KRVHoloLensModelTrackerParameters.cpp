#include "ModelTracker/KRVHoloLensModelTrackerParameters.h"

#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVJsonUtils.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/Pipelines/Trackers/ModelTracker/KRVHoloLensModelTracker_v1";

// The device predicts poses with its own SLAM, so fewer features suffice.
constexpr int kHoloLensKLTPredictionFeatures = 40;

bool isAbsentOrNull(const Json::Value& params, const char* key) {
  return !params.isMember(key) || params[key].isNull();
}

}  // namespace

std::pair<Json::Value, InitIssueList> adjustHoloLensTrackerDescription(const Json::Value& description) {
  Json::Value params = Parameter::getOrThrow<Json::Value>(description, "parameters");
  InitIssueList issues;

  // The device's SLAM delivers the world at its true scale.
  if (params.isMember("estimateWorldScale")) {
    params.removeMember("estimateWorldScale");
    issues.add(InitIssue{705, "estimateWorldScale :: false :: ",
                         "estimateWorldScale will be ignored on HoloLens tracker"});
  }

  if (isAbsentOrNull(params, "maxKLTPredictionFeatures"))
    params["maxKLTPredictionFeatures"] = kHoloLensKLTPredictionFeatures;

  if (!JsonUtils::getOrDefaultWithWarning<bool>(params, "extendibleTracking", true))
    issues.add(InitIssue{705, "extendibleTracking :: true :: ",
                         "Setting 'extendibleTracking' to 'false' will be ignored on HoloLensModelTracker"});
  params["extendibleTracking"] = true;

  if (isAbsentOrNull(params, "maxNumOfCorrespondences")) {
    params["maxNumOfCorrespondences"] = -1;
  } else {
    const int maxCorrespondences = Parameter::getOrThrow<int>(params, "maxNumOfCorrespondences");
    if (maxCorrespondences >= 0)
      KRV_LOG(LOG_WARNING, kLogSource,
              "Setting 'maxNumOfCorrespondences' to '%i' will have a high performance impact on "
              "HoloLensModelTracker. Reduce the value for a better tracking experience.\n",
              maxCorrespondences);
  }

  // "showLineModel" is left to the model tracker's parser, which reads both
  // its bool and its object form.
  params["enableEdgeFilter"] = Parameter::getOrDefault<bool>(params, "enableEdgeFilter", false);

  Json::Value adjusted = description;
  adjusted["parameters"] = params;
  return {adjusted, issues};
}

}  // namespace KRV
