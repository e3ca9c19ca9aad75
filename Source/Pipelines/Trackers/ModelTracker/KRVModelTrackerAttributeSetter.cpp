// Writing the model tracker's attributes: the value text is read as the
// attribute's kind and stored through the configuration's setters, whose
// range checks leave the member unchanged on a refusal. A few names also
// act on the running pipeline.

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVDebugDrawer.h"
#include "ModelTracker/KRVModelTrackerAttributes.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"

namespace KRV::ModelTrackerHelper {

namespace {

// Takes one name and value text through groups of names: edge thresholds, plain number and bool
// tables, structured values, deprecated names, debug drawing and the quality grid. The first group
// that knows the name handles it and returns true; a false from one of the helpers here means it
// changed nothing and the next may try. A bad value leaves as an exception instead of false, so a
// known name with an unreadable text does not wander on to later groups. What no group takes goes
// to setPipelineAttribute, and there only when the caller asked for the pipeline to act.
constexpr const char* kLogSource = "Source/Pipelines/Trackers/ModelTracker/KRVModelTrackerAttributes";

using Config = ModelTrackerConfig;
using MultiviewParameters = Config::MotionBasedMultiviewParameters;

/// The edge thresholds; their value texts are read leniently with std::stod
/// ("5 px" is 5), and a running pipeline drops its hypotheses afterwards.
struct EdgeThreshold {
  const char* name;
  Config::DoubleSetter setter;
};
constexpr EdgeThreshold kEdgeThresholds[] = {
    {"laplaceThreshold", &Config::setLaplaceThreshold},
    {"normalThreshold", &Config::setNormalThreshold},
    {"textureColorSensitivity", &Config::setTextureColorSensitivity},
};

// Settings whose text goes through parseDoubleAttribute, so the text must be a JSON number: 0.6 is
// stored, while the same number in quotes is a JSON string and throws. Storing one of these does
// not touch the pipeline.
struct DoubleRow {
  const char* name;
  Config::DoubleSetter setter;
};
constexpr DoubleRow kDoubleRows[] = {
    {"minInitQuality", &Config::setMinInitQuality},
    {"minTrackingQuality", &Config::setMinTrackingQuality},
    {"maxReinitQuality", &Config::setMaxReinitQuality},
    {"minQualityPerCam", &Config::setMinQualityPerCam},
    {"lineGradientThreshold", &Config::setLineGradientThreshold},
    {"keyFrameDistance", &Config::setKeyFrameDistance},
    {"keyFrameRotation", &Config::setKeyFrameRotation},
    {"maxOrientationUpdate", &Config::setMaxOrientationUpdate},
    {"maxPositionUpdate", &Config::setMaxPositionUpdate},
    {"minStdDeviation", &Config::setMinStdDeviation},
    {"poseSingularValueRatioMin", &Config::setPoseSingularValueRatioMin},
    {"poseInverseConditionNumberMin", &Config::setPoseInverseConditionNumberMin},
    {"poseFilteringSmoothness", &Config::setPoseFilteringSmoothness},
    {"lineSearchLengthInitRelative", &Config::setLineSearchLengthInitRelative},
    {"lineSearchLengthTrackingRelative", &Config::setLineSearchLengthTrackingRelative},
    {"maxErrorFeaturePrediction", &Config::setMaxErrorFeaturePrediction},
};

// Settings read with parseIntAttribute; a fraction such as 2.5 or a value beyond 32 bits throws
// before the setter is called.
struct IntRow {
  const char* name;
  Config::IntSetter setter;
};
constexpr IntRow kIntRows[] = {
    {"minNumOfCorrespondences", &Config::setMinNumOfCorrespondences},
    {"lineModelBufferSize", &Config::setLineModelBufferSize},
    {"maxNumOfCorrespondences", &Config::setMaxNumOfCorrespondences},
    {"frameCounterThreshold", &Config::setFrameCounterThreshold},
    {"maxInvalidFrames", &Config::setMaxInvalidFrames},
    {"maxFramesFeaturePrediction", &Config::setMaxFramesFeaturePrediction},
    {"maxKLTPredictionFeatures", &Config::setMaxKLTPredictionFeatures},
    {"lineModelRenderSize", &Config::setLineModelRenderSize},
    {"debugLevel", &Config::setDebugLevel},
};

struct BoolRow {
  const char* name;
  Config::BoolSetter setter;
};
constexpr BoolRow kBoolRows[] = {
    {"learnTemplates", &Config::setLearnTemplates},
    {"lineModelGeneration", &Config::setLineModelGeneration},
    {"disablePoseEstimation", &Config::setDisablePoseEstimation},
    {"textureMappingEnabled", &Config::setTextureMappingEnabled},
};

/// Old names, stored exactly as their replacement, with one code-20 issue.
struct DeprecatedRow {
  const char* name;
  const char* replacement;
  Config::DoubleSetter setter;
};
constexpr DeprecatedRow kDeprecatedRows[] = {
    {"minInlierRatioInit", "minInitQuality", &Config::setMinInitQuality},
    {"minInlierRatioTracking", "minTrackingQuality", &Config::setMinTrackingQuality},
};

/// A present pipeline's hypotheses are dropped, so that the next frame
/// searches with the new thresholds; without a pipeline there is nothing to
/// drop.
void resetHypothesesOf(ModelTrackerPipelineAsync* pipeline) {
  if (pipeline) pipeline->resetHypotheses();
}

// Logs a hint and nothing more: the sensitivity stays stored and the caller still resets the
// hypotheses.
void warnWithoutTexturedModel(const Config& config, ModelTrackerPipelineAsync* pipeline) {
  // A sensitivity of 0, or one no larger than DBL_EPSILON, counts as switched off and needs no
  // textured model. The null test must stay first because the next line calls the pipeline.
  if (!pipeline || config.textureColorSensitivity <= DBL_EPSILON) return;
  if (pipeline->hasTexturedModel()) return;
  KRV_LOG(LOG_WARNING, kLogSource,
          "ModelTracker_v1::setTextureColorSensitivity: Setting textureColorSensitivity without textured model will "
          "have no effect.\n");
}

// Stores first and acts afterwards. If std::stod finds no number (std::invalid_argument) or the
// setter throws, the function is left before the pipeline is reached, so running hypotheses
// survive a refused value.
bool setEdgeThreshold(Config& config, ModelTrackerPipelineAsync* pipeline, bool apply, const std::string& name,
                      const std::string& value) {
  for (const EdgeThreshold& row : kEdgeThresholds) {
    if (name != row.name) continue;
    (config.*row.setter)(std::stod(value));
    // Without apply the name still counts as handled, but the pipeline is left alone even if one
    // was passed.
    if (!apply) return true;
    // The setter pointer identifies the row, so the name is not spelled a second time. The check
    // reads the value back from the configuration and therefore has to follow the store above.
    if (row.setter == &Config::setTextureColorSensitivity) warnWithoutTexturedModel(config, pipeline);
    resetHypothesesOf(pipeline);
    return true;
  }
  return false;
}

/// The value text as JSON, converted leniently: strings and numbers with
/// the conversion warning.
bool parseBoolAttribute(const std::string& value) {
  // More tolerant than the number readers: those demand the exact JSON kind, this one converts.
  return JsonUtils::getConvertedOrThrow<bool>(JsonUtils::parse(value));
}

// Each return uses the comma operator: the setter runs, its result is dropped and true is
// returned. For "debugLevel" with the text 2, the double table finds no match, the int table
// parses 2, calls setDebugLevel(2) and returns true. A throwing parser or setter skips the return
// altogether.
bool setSimpleValue(Config& config, const std::string& name, const std::string& value) {
  for (const DoubleRow& row : kDoubleRows)
    if (name == row.name) return (config.*row.setter)(parseDoubleAttribute(value)), true;
  for (const IntRow& row : kIntRows)
    if (name == row.name) return (config.*row.setter)(parseIntAttribute(value)), true;
  for (const BoolRow& row : kBoolRows)
    if (name == row.name) return (config.*row.setter)(parseBoolAttribute(value)), true;
  return false;
}

// Accepts a bool or an object. true installs default settings, even over ones tuned earlier; false
// removes the settings, which switches the feature off; an object is laid over the current
// settings, or over the defaults if the feature was off. So true followed by an object with one
// key changes that key alone.
void setMotionBasedMultiview(Config& config, const std::string& value) {
  const Json::Value json = JsonUtils::parse(value);
  if (json.isBool()) {
    if (json.asBool())
      config.motionBasedMultiview = MultiviewParameters();
    else
      config.motionBasedMultiview.reset();
    return;
  }
  // Numbers, strings, arrays and null end here, before the configuration is touched.
  if (!json.isObject()) throw ParameterWrongType<Json::Value>("motionBasedMultiview", json);
  // Keys the object leaves out keep the current settings.
  config.motionBasedMultiview =
      MultiviewParameters::parse(json, config.motionBasedMultiview.value_or(MultiviewParameters()));
}

// Unlike motionBasedMultiview, the present settings are not handed to the parser, so nothing
// carries over from them. The assignment comes last; if parsing throws, the earlier settings stay.
void setTextureMappingConfig(Config& config, const std::string& value) {
  const Json::Value json = JsonUtils::parse(value);
  if (!json.isObject()) throw ParameterWrongType<Json::Value>("textureMappingConfig", json);
  config.textureMappingConfig = TextureMapping::Config::fromJson(json);
}

void setTrackingCameras(Config& config, const std::string& value) {
  const Json::Value json = JsonUtils::parse(value);
  // The whole array is converted into a local list first, so a failed conversion or an empty array
  // leaves the configured cameras as they were.
  const std::vector<int> cameras = JsonUtils::getConvertedOrThrow<std::vector<int>>(json);
  // A configuration without a tracked view could never track a frame.
  if (cameras.empty())
    throw ParameterException("trackingCameras", "Array[" + Parameter::toString<int32_t>() + "]", json,
                             "trackingCameras must name at least one camera");
  // Replaces the earlier list instead of adding to it, and keeps the given order: [2, 0] after [0,
  // 1] leaves 2, 0.
  config.trackingCameras.assign(cameras.begin(), cameras.end());
}

/// Rows that are neither plain values nor pipeline actions.
bool setStructuredValue(Config& config, const std::string& name, const std::string& value) {
  if (name == "allowedNumberOfFramesSLAMPrediction") {
    // The SLAM frame counts sit in the nested slam settings and are assigned directly, not through
    // a setter row.
    config.slam.allowedNumberOfFramesSLAMPrediction = parseIntAttribute(value);
  } else if (name == "allowedNumberOfFramesSLAMPredictionObjectVisible") {
    config.slam.allowedNumberOfFramesSLAMPredictionObjectVisible = parseIntAttribute(value);
  } else if (name == "trackingCameras") {
    setTrackingCameras(config, value);
  } else if (name == "motionBasedMultiview") {
    setMotionBasedMultiview(config, value);
  } else if (name == "textureMappingConfig") {
    setTextureMappingConfig(config, value);
  } else {
    // Reached with the configuration unchanged, so the caller can go on to the next group.
    return false;
  }
  return true;
}

/// The deprecated names: the WARNING first, then the value as for the new
/// name; the issue only once the value was stored.
bool setDeprecatedValue(Config& config, const std::string& name, const std::string& value, InitIssueList& issues) {
  for (const DeprecatedRow& row : kDeprecatedRows) {
    if (name != row.name) continue;
    KRV_LOG(LOG_WARNING, kLogSource, "Attribute '%s' is deprecated. Please use the attribute '%s' instead.", row.name,
            row.replacement);
    (config.*row.setter)(parseDoubleAttribute(value));
    // The issue's text joins both names, for example "minInlierRatioInit-minInitQuality". If the
    // parser or setter above throws, the warning has been logged but no issue is added.
    issues.add(InitIssue{20, std::string(row.name) + "-" + row.replacement, ""});
    return true;
  }
  return false;
}

/// Every row that only changes the configuration; false for an unknown name.
bool setConfigValue(Config& config, ModelTrackerPipelineAsync* pipeline, bool apply, const std::string& name,
                    const std::string& value, InitIssueList& issues) {
  // The tables and structured names have no entry in common, so their order among themselves does
  // not decide a result. The debug drawer comes after them and is therefore not asked about a name
  // they contain. A new name must go into just one group, or the earlier one hides the later.
  if (setEdgeThreshold(config, pipeline, apply, name, value)) return true;
  if (setSimpleValue(config, name, value)) return true;
  if (setStructuredValue(config, name, value)) return true;
  if (setDeprecatedValue(config, name, value, issues)) return true;
  // Bad "showLineModel" values are logged by the debug drawer and still count as handled.
  if (DebugDrawer::setAttribute(config.debugDrawing, name, value)) return true;
  if (name == "qualityGrid") {
    // Parsed completely before the assignment, so a throwing parse keeps the earlier grid.
    config.qualityGrid = parseQualityGridParameters(JsonUtils::parse(value));
    return true;
  }
  return false;
}

}  // namespace

double parseDoubleAttribute(const std::string& value) {
  const Json::Value json = JsonUtils::parse(value);
  // Checked before asDouble, which would convert some other JSON kinds, such as bools, without
  // complaint.
  if (!json.isNumeric()) throw ParameterWrongType<double>("val", json);
  return json.asDouble();
}

int32_t parseIntAttribute(const std::string& value) {
  const Json::Value json = JsonUtils::parse(value);
  // isInt also tests the range: 2147483647 passes, 2147483648 is refused instead of being cut down
  // to 32 bits.
  if (!json.isInt()) throw ParameterWrongType<int32_t>("val", json);
  return json.asInt();
}

// A null pipeline is tolerated for configuration names even with apply, since the edge threshold
// steps test for it; for "modelURI" with apply it ends in an InternalError.
InitIssueList setAttribute(ModelTrackerConfig& config, ModelTrackerPipelineAsync* pipeline, bool apply,
                           const std::string& name, const std::string& value) {
  InitIssueList issues;
  if (setConfigValue(config, pipeline, apply, name, value, issues)) return issues;
  // Without apply, "modelURI" is refused here just like an unknown name, before the pipeline is
  // looked at.
  if (!apply) throw AttributeNotSupportedException(name);
  return setPipelineAttribute(config, pipeline, name, value);
}

InitIssueList setPipelineAttribute(const ModelTrackerConfig& config, ModelTrackerPipelineAsync* pipeline,
                                   const std::string& name, const std::string& value) {
  // The name is tested before the pipeline, so an unknown name gives the same exception whether or
  // not a pipeline is loaded.
  if (name != "modelURI") throw AttributeNotSupportedException(name);
  if (!pipeline) throw InternalError("Tracking anchor is not loaded");
  InitIssueList issues;
  // The pipeline reports into the list passed here, which becomes the answer.
  pipeline->setModelURI(value, config.metric, issues);
  return issues;
}

}  // namespace KRV::ModelTrackerHelper
