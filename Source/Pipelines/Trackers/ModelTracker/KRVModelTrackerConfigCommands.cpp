// The JSON commands that act on the model-tracker configuration alone: the
// init poses, the motion constraint, the symmetries, depth tracking, the
// non-default attributes and the reset of one attribute to its default.
// Every command reads its parameter completely before it changes `config`.
#include <string>
#include <vector>

#include <json/value.h>

#include "ApplicationFramework/KRVInitPose.h"
#include "ModelTracker/KRVInitPoseSearchSettings.h"
#include "Base/KRVException.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVModelTrackerAttributes.h"
#include "ModelTracker/KRVModelTrackerCommands.h"

namespace KRV::ModelTrackerHelper {

namespace {

using Config = ModelTrackerConfig;

/// The pose object of `pose`, or null when there is none.
Json::Value optionalPoseToJson(const std::optional<EuclideanTransform>& pose) {
  return pose ? JsonUtils::poseToJson(*pose) : Json::Value();
}

Json::Value posesToJson(const std::vector<EuclideanTransform>& poses) {
  Json::Value array(Json::arrayValue);
  for (const EuclideanTransform& pose : poses) array.append(JsonUtils::poseToJson(pose));
  return array;
}

/// Null clears the pose; any other value is read as an init pose.
using InitPoseSetter = void (Config::*)(const std::optional<EuclideanTransform>&);
Json::Value setOptionalInitPose(Config& config, InitPoseSetter setter, const Json::Value& param) {
  InitIssueList issues;
  std::optional<EuclideanTransform> pose;
  if (!param.isNull()) pose = parseInitPose(param, issues);
  (config.*setter)(pose);
  return issues.toJson();
}

Json::Value resetParameter(Config& config, const Json::Value& param) {
  // Strict on purpose: its failure reaches the caller unchanged.
  const std::string name = JsonUtils::getOrThrow<std::string>(Parameter::Detail::member(param, "parameterName"));
  const std::string defaultValue = getAttribute(Config(), nullptr, false, name);
  return setAttribute(config, nullptr, false, name, defaultValue).toJson();
}

}  // namespace

Json::Value processJsonCommandConfig(Config& config, const JsonCommandDescription& command) {
  const std::string& name = command.name;
  const Json::Value& param = command.param;
  if (name == "getInitPose") return optionalPoseToJson(config.initPose);
  if (name == "setInitPose") return setOptionalInitPose(config, &Config::setInitPose, param);
  if (name == "getRelativeInitPose") return optionalPoseToJson(config.relativeInitPose);
  if (name == "setRelativeInitPose") return setOptionalInitPose(config, &Config::setRelativeInitPose, param);
  if (name == "setAdditionalInitPoses") {
    InitIssueList issues;
    checkAdditionalInitPoseCount(param);
    std::vector<EuclideanTransform> poses = parseInitPoses(param, issues);
    config.additionalInitPoses = std::move(poses);
    return issues.toJson();
  }
  if (name == "getAdditionalInitPoses") return posesToJson(config.additionalInitPoses);
  if (name == "set1DRotationConstraint") {
    config.constraint = Config::makeOneDRotationConstraint(param);
    return Json::Value();
  }
  if (name == "setModelSymmetries") {
    config.modelSymmetries = Config::parseSymmetries(param);
    return Json::Value();
  }
  if (name == "getModelSymmetryInvariants") {
    if (config.modelSymmetries.empty()) return Json::Value();
    return posesToJson(config.modelSymmetries);
  }
  if (name == "disableConstraints") {
    config.constraint = NoConstraint{};
    return Json::Value();
  }
  if (name == "enableDepthPoseEstimation" || name == "disableDepthPoseEstimation") {
    config.setUseDepthTracking(name == "enableDepthPoseEstimation");
    return Json::Value();
  }
  if (name == "getNonDefaultAttributes") return config.toNonDefaultJson();
  if (name == "resetParameter") return resetParameter(config, param);
  throw CommandNotSupported("processJsonCommandConfig");
}

}  // namespace KRV::ModelTrackerHelper
