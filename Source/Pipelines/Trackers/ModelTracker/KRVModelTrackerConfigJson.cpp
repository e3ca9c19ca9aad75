// The model-tracker configuration written back as its "parameters" object.

#include <cstdint>
#include <limits>
#include <variant>

#include "ApplicationFramework/KRVInitPose.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVModelTrackerConfig.h"

namespace KRV {

namespace {

// Turns the configuration into one JSON object and can reduce it to what differs from a default
// configuration. toJson writes the plain members key by key and merges the keys of the SLAM,
// recorder and debug-drawing writers into the same level, while auto-init and multi-view settings
// are stored as differences from their own defaults. toNonDefaultJson runs toJson on this
// configuration and on a fresh one and compares the two, so a key added to toJson is covered there
// too.
constexpr const char* kLogSource = "Source/Pipelines/Trackers/ModelTracker/KRVModelTrackerConfig";

// The JSON vector of "up_world" and the stored one differ by diag(1, -1, -1).
Json::Value upWorldToJson(const OXM::Math::Vector3d& upWorld) {
  // The flip is its own inverse, so the same negation serves reading and writing: an up_world of
  // (0, 1, 0) is stored as (0, -1, 0) and comes out as (0, 1, 0) again.
  return JsonUtils::toJsonObject(OXM::Math::Vector3d(upWorld[0], -upWorld[1], -upWorld[2]));
}

Json::Value constraintToJson(const OneDRotationConstraint& constraint) {
  Json::Value parameters(Json::objectValue);
  parameters["up_world"] = upWorldToJson(constraint.upWorld);
  parameters["up_model"] = JsonUtils::toJsonObject(constraint.upModel);
  parameters["center_model"] = JsonUtils::toJsonObject(constraint.centerModel);
  Json::Value json(Json::objectValue);
  json["type"] = "1DRotation";
  json["parameters"] = parameters;
  return json;
}

// The auto-init settings that an absent "autoInit" object gives for this
// configuration's rendering parameters, the base of the written difference.
Json::Value defaultAutoInitJson(const ModelTrackerConfig& config) {
  // A plain default Configuration would not do as the base, because values that come from the edge
  // parameters would then look like auto-init settings of their own. The issues are dropped, since
  // no given settings are read here.
  const auto [defaults, issues] = AutoInitManager::parseConfiguration(
      Json::Value(), config.getEdgeRenderParameters(), false, AutoInitManager::Configuration());
  return AutoInitManager::toJson(defaults);
}

}  // namespace

Json::Value ModelTrackerConfig::toJson() const {
  Json::Value json(Json::objectValue);
  json["laplaceThreshold"] = laplaceThreshold;
  json["normalThreshold"] = normalThreshold;
  json["textureColorSensitivity"] = textureColorSensitivity;
  // A metric without a unit name throws here, so neither toJson nor toNonDefaultJson returns a
  // partial object.
  json["metric"] = JsonUtils::metricName(metric);
  json["synchronous"] = synchronous;
  json["staticScene"] = staticScene;
  json["perCameraPreRefinement"] = perCameraPreRefinement;
  json["lineGradientThreshold"] = lineGradientThreshold;
  json["minInitQuality"] = minInitQuality;
  json["minTrackingQuality"] = minTrackingQuality;
  json["maxReinitQuality"] = maxReinitQuality;
  json["minQualityPerCam"] = minQualityPerCam;
  // A 32-bit integer; a larger count keeps its value as a 64-bit one.
  if (minNumberOfValidViews <= static_cast<uint64_t>(std::numeric_limits<Json::Int>::max()))
    json["minNumberOfValidViews"] = static_cast<Json::Int>(minNumberOfValidViews);
  else
    json["minNumberOfValidViews"] = static_cast<Json::UInt64>(minNumberOfValidViews);
  json["minNumOfCorrespondences"] = minNumOfCorrespondences;
  json["lineSearchLengthInitRelative"] = lineSearchLengthInitRelative;
  json["lineSearchLengthTrackingRelative"] = lineSearchLengthTrackingRelative;
  json["keyFrameDistance"] = keyFrameDistance;
  json["keyFrameRotation"] = keyFrameRotation;
  json["frameCounterThreshold"] = frameCounterThreshold;
  json["maxInvalidFrames"] = maxInvalidFrames;
  json["lineModelBufferSize"] = lineModelBufferSize;
  json["lineModelGeneration"] = lineModelGeneration;
  json["useDepthTracking"] = useDepthTracking;
  json["useClustering"] = useClustering;
  json["disablePoseEstimation"] = disablePoseEstimation;
  json["learnTemplates"] = learnTemplates;
  json["useKLTPrediction"] = useKLTPrediction;
  json["maxErrorFeaturePrediction"] = maxErrorFeaturePrediction;
  json["maxKLTPredictionFeatures"] = maxKLTPredictionFeatures;
  json["maxFramesFeaturePrediction"] = maxFramesFeaturePrediction;
  json["poseInverseConditionNumberMin"] = poseInverseConditionNumberMin;
  json["poseSingularValueRatioMin"] = poseSingularValueRatioMin;
  json["lineModelRenderSize"] = lineModelRenderSize;
  // The effective value is written, so an unset density appears too, as 8 for the default render
  // size. With it unset, a render size of 640 shows up in toNonDefaultJson together with a
  // sampleDensity of 5.
  json["sampleDensity"] = getSampleDensity();
  json["enableEdgeFilter"] = enableEdgeFilter;
  json["verifyLaplaceResult"] = verifyLaplaceResult;
  json["useExternalEdgeShader"] = useExternalEdgeShader;
  json["disableCorrespondencyCaching"] = disableCorrespondencyCaching;
  json["useColor"] = useColor;
  json["debugLevel"] = debugLevel;
  json["maxNumOfCorrespondences"] = maxNumOfCorrespondences;

  // Merged keys share one level with those written here, so a new key must not repeat a name used
  // by a nested writer.
  JsonUtils::mergeObjects(json, SLAMConfiguration::toJson(slam));

  json["minStdDeviation"] = minStdDeviation;
  json["maxOrientationUpdate"] = maxOrientationUpdate;
  json["maxPositionUpdate"] = maxPositionUpdate;
  json["poseFilteringSmoothness"] = poseFilteringSmoothness;

  JsonUtils::mergeObjects(json, ImageRecorderSettings::toJson(imageRecorder));

  json["initDataURI"] = initDataURI;
  json["lineModelDataURI"] = lineModelDataURI;
  json["lineModelPersistence"] = lineModelPersistence;

  if (motionBasedMultiview) {
    const Json::Value difference =
        JsonUtils::differences(motionBasedMultiview->toJson(), MotionBasedMultiviewParameters().toJson());
    // The key's presence says that multi-view settings exist at all. When they equal the defaults
    // the difference is empty, and true takes its place to keep that fact.
    json["motionBasedMultiview"] = difference.empty() ? Json::Value(true) : difference;
  }

  json["autoInit"] = JsonUtils::differences(AutoInitManager::toJson(autoInit), defaultAutoInitJson(*this));

  if (workspace)
    KRV_LOG(LOG_DEBUG, kLogSource, "A workspace configuration has been set, but it will not be parsed into json.\n");

  if (qualityGrid) json["qualityGrid"] = qualityGridParametersToJson(*qualityGrid);

  JsonUtils::mergeObjects(json, DebugDrawer::toJson(debugDrawing));

  // Created before the loop so that a configuration without models gives an empty array and not a
  // missing key; additionalInitPoses works the same way.
  Json::Value modelList(Json::arrayValue);
  for (const NamedModelPropertiesUpdate& model : models) modelList.append(writeNamedModelPropertiesUpdate(model));
  json["models"] = modelList;

  if (initPose) json["initPose"] = initPoseToJson(*initPose);
  if (relativeInitPose) json["relativeInitPose"] = initPoseToJson(*relativeInitPose);
  Json::Value additional(Json::arrayValue);
  for (const EuclideanTransform& pose : additionalInitPoses) additional.append(initPoseToJson(pose));
  json["additionalInitPoses"] = additional;

  json["textureMappingEnabled"] = textureMappingEnabled;
  if (textureMappingConfig) json["textureMappingConfig"] = textureMappingConfig->toJson();

  // Both NoConstraint and NoConstraintLegacy leave the key out, so the JSON does not tell them
  // apart.
  if (const auto* oneAxis = std::get_if<OneDRotationConstraint>(&constraint))
    json["constraint"] = constraintToJson(*oneAxis);
  return json;
}

Json::Value ModelTrackerConfig::toNonDefaultJson() const {
  // Keys that toJson writes only under a condition, such as initPose, are missing from the default
  // object and so are listed whenever they are set. If only minInitQuality was changed, to 0.7,
  // the result holds that one key.
  return JsonUtils::differences(toJson(), ModelTrackerConfig().toJson());
}

}  // namespace KRV
