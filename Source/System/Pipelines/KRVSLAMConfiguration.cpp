/*
 * Converts between JSON parameters and the SLAM settings, and derives the template data and the
 * world scale decision from them. parse lays the given keys over the defaults and then settles
 * extendibleTracking, so the functions that use its result need not look at simulateExternalSLAM
 * again.
 */
#include "Pipelines/KRVSLAMConfiguration.h"

#include "DataBases/KRVJsonUtils.h"

namespace KRV {

namespace {

// Treats an explicit null like an absent key. The isObject test comes first because a member
// lookup is not valid on an array or a scalar.
bool present(const Json::Value& params, const char* key) { return params.isObject() && !params.get(key, Json::Value()).isNull(); }

}  // namespace

std::pair<SLAMConfiguration, InitIssueList> SLAMConfiguration::parse(const Json::Value& params,
                                                                     SLAMConfiguration defaults) {
  SLAMConfiguration c = defaults;
  InitIssueList issues;
  c.legacyCameraMode = Parameter::getOrDefault<bool>(params, "legacyCameraMode", c.legacyCameraMode);
  c.simulateExternalSLAM = Parameter::getOrDefault<bool>(params, "simulateExternalSLAM", c.simulateExternalSLAM);
  c.extendibleTracking = Parameter::getOrDefault<bool>(params, "extendibleTracking", c.extendibleTracking);
  // Tests the merged values, so simulateExternalSLAM must be read before this point. A default of
  // true for extendibleTracking is switched off as well, even when params does not mention it.
  if (c.extendibleTracking && !c.simulateExternalSLAM) {
    issues.add(InitIssue(705, "extendibleTracking :: false :: ",
                         "'extendibleTracking' is enabled but can only be used with an external SLAM source (ARCore, "
                         "ARKit, HoloLens, etc.) or with an input providing SLAM data (e.g. image sequence with SLAM "
                         "data, injection of SLAM data; set 'simulateExternalSLAM' in this case."));
    c.extendibleTracking = false;
  }
  c.estimateWorldScale = Parameter::getOrDefault<bool>(params, "estimateWorldScale", c.estimateWorldScale);
  // Both frame limits are converted only when present, so a missing or null key keeps the default,
  // such as 180 for the object-visible limit.
  if (present(params, "allowedNumberOfFramesSLAMPrediction"))
    c.allowedNumberOfFramesSLAMPrediction = Parameter::getOrThrow<int>(params, "allowedNumberOfFramesSLAMPrediction");
  if (present(params, "allowedNumberOfFramesSLAMPredictionObjectVisible"))
    c.allowedNumberOfFramesSLAMPredictionObjectVisible =
        Parameter::getOrThrow<int>(params, "allowedNumberOfFramesSLAMPredictionObjectVisible");
  return {c, issues};
}

Json::Value SLAMConfiguration::toJson(const SLAMConfiguration& c) {
  Json::Value json(Json::objectValue);
  json["extendibleTracking"] = c.extendibleTracking;
  json["estimateWorldScale"] = c.estimateWorldScale;
  json["legacyCameraMode"] = c.legacyCameraMode;
  json["simulateExternalSLAM"] = c.simulateExternalSLAM;
  // An unset limit leaves the key out, and parse then keeps its default on reading the result
  // back. Limits set by parse come from an int, so the narrowing preserves them.
  if (c.allowedNumberOfFramesSLAMPrediction)
    json["allowedNumberOfFramesSLAMPrediction"] = static_cast<int32_t>(*c.allowedNumberOfFramesSLAMPrediction);
  json["allowedNumberOfFramesSLAMPredictionObjectVisible"] = c.allowedNumberOfFramesSLAMPredictionObjectVisible;
  return json;
}

cpptempl::data_map SLAMConfiguration::toTemplateData(const SLAMConfiguration& c) {
  cpptempl::data_map data;
  data["EXTERNAL_SLAM"] = std::string(c.extendibleTracking ? "1" : "0");
  return data;
}

bool SLAMConfiguration::isWorldScaleEstimationEnabled(const SLAMConfiguration& c) {
  // parse leaves estimateWorldScale as given when it clears extendibleTracking, so both are
  // tested: with built-in defaults, {"estimateWorldScale": true} alone gives false.
  return c.extendibleTracking && c.estimateWorldScale;
}

bool systemHasExternalSLAM() { return false; }

}  // namespace KRV
