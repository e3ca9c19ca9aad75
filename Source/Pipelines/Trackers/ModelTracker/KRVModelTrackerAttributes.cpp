// Reading the model tracker's attributes: the configuration's settings as
// texts, then the two names the running pipeline answers.

#include "ModelTracker/KRVModelTrackerAttributes.h"

#include <mutex>
#include <string>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVDebugDrawer.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"

namespace KRV::ModelTrackerHelper {

namespace {

// Finds the name in tables of member pointers, then among the deprecated names, the debug drawing
// settings and the nested settings, and turns the value into text. A name that the configuration
// lacks is signalled by AttributeNotSupportedException, and getAttribute uses that exception as
// its branch: it either throws it again or asks the pipeline. The configuration goes first, so a
// name it answers does not reach the pipeline.
constexpr const char* kLogSource = "Source/Pipelines/Trackers/ModelTracker/KRVModelTrackerAttributes";

using Config = ModelTrackerConfig;

// Pairs a name with a pointer to member, so one constant table serves every configuration object;
// the object is supplied at the lookup with config.*member.
struct DoubleMember {
  const char* name;
  double Config::*member;
};
struct IntMember {
  const char* name;
  int32_t Config::*member;
};
struct BoolMember {
  const char* name;
  bool Config::*member;
};

constexpr DoubleMember kDoubleMembers[] = {
    {"laplaceThreshold", &Config::laplaceThreshold},
    {"normalThreshold", &Config::normalThreshold},
    {"textureColorSensitivity", &Config::textureColorSensitivity},
    {"lineGradientThreshold", &Config::lineGradientThreshold},
    {"keyFrameDistance", &Config::keyFrameDistance},
    {"keyFrameRotation", &Config::keyFrameRotation},
    {"minInitQuality", &Config::minInitQuality},
    {"minTrackingQuality", &Config::minTrackingQuality},
    {"minQualityPerCam", &Config::minQualityPerCam},
    {"maxErrorFeaturePrediction", &Config::maxErrorFeaturePrediction},
    {"maxOrientationUpdate", &Config::maxOrientationUpdate},
    {"maxPositionUpdate", &Config::maxPositionUpdate},
    {"minStdDeviation", &Config::minStdDeviation},
    {"poseSingularValueRatioMin", &Config::poseSingularValueRatioMin},
    {"poseInverseConditionNumberMin", &Config::poseInverseConditionNumberMin},
    {"poseFilteringSmoothness", &Config::poseFilteringSmoothness},
    {"lineSearchLengthInitRelative", &Config::lineSearchLengthInitRelative},
    {"lineSearchLengthTrackingRelative", &Config::lineSearchLengthTrackingRelative},
};

constexpr IntMember kIntMembers[] = {
    {"minNumOfCorrespondences", &Config::minNumOfCorrespondences},
    {"maxFramesFeaturePrediction", &Config::maxFramesFeaturePrediction},
    {"lineModelBufferSize", &Config::lineModelBufferSize},
    {"maxNumOfCorrespondences", &Config::maxNumOfCorrespondences},
    {"debugLevel", &Config::debugLevel},
};

constexpr BoolMember kBoolMembers[] = {
    {"learnTemplates", &Config::learnTemplates},
    {"lineModelGeneration", &Config::lineModelGeneration},
    {"disablePoseEstimation", &Config::disablePoseEstimation},
};

/// Old names still answered, with the name that replaced them.
struct DeprecatedName {
  const char* name;
  const char* replacement;
  double Config::*member;
};
// Each member here is also listed in kDoubleMembers under its replacement, so the old and the new
// name give the same text.
constexpr DeprecatedName kDeprecatedNames[] = {
    {"minInlierRatioInit", "minInitQuality", &Config::minInitQuality},
    {"minInlierRatioTracking", "minTrackingQuality", &Config::minTrackingQuality},
};

// Plain bools read as digits, while the nested settings further down use the words "true" and
// "false".
std::string boolText(bool value) { return value ? "1" : "0"; }

/// The configuration's own attributes; AttributeNotSupportedException for
/// any other name.
std::string getConfigAttribute(const Config& config, const std::string& name) {
  // std::to_string prints six fixed decimals: 0.6 reads as "0.600000" and 0.0000004 as "0.000000",
  // so a very small setting can read as zero.
  for (const DoubleMember& row : kDoubleMembers)
    if (name == row.name) return std::to_string(config.*row.member);
  for (const IntMember& row : kIntMembers)
    if (name == row.name) return std::to_string(config.*row.member);
  for (const BoolMember& row : kBoolMembers)
    if (name == row.name) return boolText(config.*row.member);
  for (const DeprecatedName& row : kDeprecatedNames) {
    if (name != row.name) continue;
    // Logged on each read of an old name; reading has no issue list to report it through.
    KRV_LOG(LOG_WARNING, kLogSource, "Attribute '%s' is deprecated. Please use the attribute '%s' instead.", row.name,
            row.replacement);
    return std::to_string(config.*row.member);
  }

  std::string drawing;
  // The drawer fills the text and returns true only for names it knows; on false the text is not
  // used.
  if (DebugDrawer::getAttribute(config.debugDrawing, name, drawing)) return drawing;

  if (name == "motionBasedMultiview") {
    // Three forms of answer: "false" when switched off, "true" when the settings equal the
    // defaults, otherwise JSON holding just the differing settings. With one value changed, the
    // text has that value and leaves out the rest.
    if (!config.motionBasedMultiview) return "false";
    // Only what differs from the settings that "true" switches on.
    const Json::Value difference = JsonUtils::differences(
        config.motionBasedMultiview->toJson(), Config::MotionBasedMultiviewParameters().toJson());
    return difference.empty() ? "true" : difference.toStyledString();
  }
  if (name == "textureMappingConfig")
    return config.textureMappingConfig ? config.textureMappingConfig->toJson().toStyledString() : "false";
  if (name == "qualityGrid")
    return config.qualityGrid ? qualityGridParametersToJson(*config.qualityGrid).toStyledString() : "";

  // Every earlier branch returns, so this is reached only by a name that nothing above knows.
  // getAttribute depends on this exception type; a different one would keep pipeline names such as
  // "modelURI" from being answered.
  throw AttributeNotSupportedException(name);
}

// Turns a null pipeline into an exception before it is used. Callers invoke it after matching the
// name, so an unknown name is reported as unsupported even when no pipeline is loaded.
ModelTrackerPipelineAsync& loadedPipeline(ModelTrackerPipelineAsync* pipeline) {
  if (!pipeline) throw InternalError("Tracking anchor is not loaded");
  return *pipeline;
}

}  // namespace

std::string getAttribute(const ModelTrackerConfig& config, ModelTrackerPipelineAsync* pipeline,
                         bool allowPipelineAttributes, const std::string& name) {
  try {
    // Only the unsupported-name exception is caught; any other failure while reading a setting
    // goes straight to the caller.
    return getConfigAttribute(config, name);
  } catch (const AttributeNotSupportedException&) {
    // With the flag off the function ends here and the pipeline pointer is not used, which is why
    // it may be null then.
    if (!allowPipelineAttributes) throw AttributeNotSupportedException(name);
  }
  // Stands outside the try block, so an exception from the pipeline query reaches the caller
  // unchanged.
  return getPipelineAttribute(pipeline, name);
}

std::string getPipelineAttribute(ModelTrackerPipelineAsync* pipeline, const std::string& name) {
  if (name == "modelURI") return loadedPipeline(pipeline).getModelURI();
  if (name == "boundingBox") {
    // The box is fetched once into a local, so all six numbers come from the same query. Asking
    // the pipeline for each value could mix boxes if the models changed in between.
    const ARE::BoundingBox box = loadedPipeline(pipeline).getBoundingBox();
    return JsonUtils::boundingBoxToJson(box[0], box[1], box[2], box[3], box[4], box[5])
        .toStyledString();
  }
  throw AttributeNotSupportedException(name);
}

}  // namespace KRV::ModelTrackerHelper
