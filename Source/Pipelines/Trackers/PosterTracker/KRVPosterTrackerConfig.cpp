/*
 * Turns the tracker's JSON parameters into a PosterTrackerConfig and back. Parsing reads the
 * poster's own keys first, then lets SLAMConfiguration read its options from the same object, and
 * finally adjusts a value that depends on them. Writing therefore puts the SLAM options at the top
 * level too, where parsing looks for them. Warnings are collected while parsing but are not
 * written back.
 */
#include "PosterTracker/KRVPosterTrackerConfig.h"

#include <limits>
#include <stdexcept>

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"

namespace KRV {

namespace {

// Components pass through float before being widened, so 0.1 arrives as about 0.100000001.
std::array<double, 3> readVector(const Json::Value& transform, const std::string& key) {
  const JsonUtils::Vector3f v = Parameter::getOrThrow<JsonUtils::Vector3f>(transform, key);
  return {double(v[0]), double(v[1]), double(v[2])};
}

Json::Value vectorJson(const std::array<double, 3>& v) {
  Json::Value array(Json::arrayValue);
  for (double x : v) array.append(x);
  return array;
}

}  // namespace

PosterTrackerConfig parsePosterTrackerConfig(const Json::Value& parameters) {
  using JsonUtils::getConvertedInRange;
  PosterTrackerConfig config;
  const Json::Value& uri = Parameter::Detail::member(parameters, "imageURI");
  // Arrays and objects are refused here as a type error; a null value passes on to the read below.
  if (uri.isArray() || uri.isObject()) throw ParameterWrongType<std::string>("imageURI", uri);
  config.imageURI = Parameter::getOrThrow<std::string>(parameters, "imageURI");
  config.featurePrediction = Parameter::getOrDefault<bool>(parameters, "featurePrediction", true);
  config.maxFramesFeaturePrediction =
      getConvertedInRange(parameters, "maxFramesFeaturePrediction", 15, 1, std::numeric_limits<int>::max());
  const Json::Value& realWidth = Parameter::Detail::member(parameters, "realWidth");
  // A null value skips the read and leaves the width at -1, which keeps pixel units.
  if (!realWidth.isNull()) {
    // A text that is no number ("abc") is the same type error as an array.
    try {
      config.realWidth = Parameter::getOrThrow<float>(parameters, "realWidth");
    } catch (const std::logic_error&) {
      // std::logic_error includes std::invalid_argument and std::out_of_range, the standard errors
      // of text-to-number conversion.
      throw ParameterWrongType<float>("realWidth", realWidth);
    }
  }
  config.gaussMaskSize = getConvertedInRange(parameters, "gaussMaskSize", 5, 3, 15);
  config.maxReferenceDescriptors = getConvertedInRange(parameters, "maxReferenceDescriptors", 500, 0, 2000);
  config.descriptorMatchingDistictness =
      getConvertedInRange(parameters, "descriptorMatchingDistictness", 0.8, 0.0, 1.0);
  config.descriptorPatchSize = getConvertedInRange(parameters, "descriptorPatchSize", 31, 10, 50);
  // No range is applied here, so a negative width stays in the record; PosterTrackerPipeline
  // raises it to 0 when it loads the poster.
  config.processingWidth = Parameter::getOrDefault<int>(parameters, "processingWidth", 0);
  // The whole transform is optional, but once present it needs both "r" and "t", as readVector has
  // no default.
  if (!Parameter::Detail::member(parameters, "transform").isNull()) {
    const Json::Value transform = Parameter::getOrThrow<Json::Value>(parameters, "transform");
    config.transformRotation = readVector(transform, "r");
    config.transformTranslation = readVector(transform, "t");
  }
  // These values stand in for SLAM keys the JSON does not give, so they must be set before the
  // parse call.
  SLAMConfiguration defaults;
  defaults.extendibleTracking = false;
  defaults.estimateWorldScale = false;
  defaults.legacyCameraMode = false;
  defaults.simulateExternalSLAM = false;
  defaults.allowedNumberOfFramesSLAMPrediction.reset();
  defaults.allowedNumberOfFramesSLAMPredictionObjectVisible = 180;
  auto [slam, issues] = SLAMConfiguration::parse(parameters, defaults);
  config.slam = slam;
  config.warnings.append(issues);
  // Must follow the SLAM parse, which decides extendibleTracking. It overrides even an explicit
  // setting: 30 in the JSON becomes 3, and 3 is what gets written back.
  if (config.slam.extendibleTracking) config.maxFramesFeaturePrediction = 3;
  config.debugLevel = getConvertedInRange(parameters, "debugLevel", 0, 0, 2);
  return config;
}

Json::Value writePosterTrackerConfig(const PosterTrackerConfig& config) {
  Json::Value json(Json::objectValue);
  json["imageURI"] = config.imageURI;
  json["featurePrediction"] = config.featurePrediction;
  json["maxFramesFeaturePrediction"] = config.maxFramesFeaturePrediction;
  json["realWidth"] = double(config.realWidth);
  json["gaussMaskSize"] = config.gaussMaskSize;
  json["maxReferenceDescriptors"] = config.maxReferenceDescriptors;
  json["descriptorMatchingDistictness"] = config.descriptorMatchingDistictness;
  json["descriptorPatchSize"] = config.descriptorPatchSize;
  json["processingWidth"] = config.processingWidth;
  json["transform"]["r"] = vectorJson(config.transformRotation);
  json["transform"]["t"] = vectorJson(config.transformTranslation);
  json["debugLevel"] = config.debugLevel;
  const Json::Value slam = SLAMConfiguration::toJson(config.slam);
  // Merged last, so a SLAM option would replace an earlier key of the same name.
  for (const std::string& key : slam.getMemberNames()) json[key] = slam[key];
  return json;
}

}  // namespace KRV
