// The two command entries of a model-tracker node, the SLAM-pose command and
// the attribute commands that act on the configuration and the pipeline.
#include "ModelTracker/KRVModelTrackerCommands.h"

#include <string>

#include "Base/KRVException.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVModelTrackerAttributes.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"

namespace KRV::ModelTrackerHelper {

namespace {

/// Calls the group; true with its answer unless the group does not know the
/// command. Only CommandNotSupported is caught.
template <typename Answer, typename Group>
bool tryGroup(Answer& answer, Group&& group) {
  try {
    answer = group();
    return true;
  } catch (const CommandNotSupported&) {
    return false;
  }
}

}  // namespace

Json::Value processJsonCommand(ModelTrackerConfig& config, ModelTrackerPipelineAsync& pipeline,
                               const EuclideanTransform& slamExtrinsic, const JsonCommandDescription& command) {
  Json::Value answer;
  if (tryGroup(answer, [&] { return processJsonCommandConfigAndSLAM(config, slamExtrinsic, command); }) ||
      tryGroup(answer, [&] { return processJsonCommandConfig(config, command); }) ||
      tryGroup(answer, [&] { return processJsonCommandPipeline(pipeline, config.metric, command); }) ||
      tryGroup(answer, [&] { return processJsonCommandConfigAndPipeline(config, pipeline, command); }))
    return answer;
  throw CommandNotSupported("processJsonCommand");
}

JsonAndBinaryData processJsonAndBinaryCommand(ModelTrackerPipelineAsync& pipeline, float metric,
                                              bool useExternalEdgeShader,
                                              const JsonAndBinaryDataCommandDescription& command) {
  JsonAndBinaryData answer;
  if (tryGroup(answer, [&] { return processJsonCommandPipeline(pipeline, metric, command); })) return answer;
  if (useExternalEdgeShader && tryGroup(answer, [&] { return processJsonCommandConfig(pipeline, command); }))
    return answer;
  throw CommandNotSupported("processJsonCommand");
}

Json::Value processJsonCommandConfigAndSLAM(ModelTrackerConfig& config, const EuclideanTransform& slamExtrinsic,
                                            const JsonCommandDescription& command) {
  if (command.name != "setGlobalObjectPose") throw CommandNotSupported("processJsonCommandConfigAndSLAM");
  InitIssueList issues;
  EuclideanTransform initPose = slamExtrinsic * JsonUtils::poseFromJson(command.param, issues);
  // The composition is valid only when both poses are; the object's pose in
  // the world was given, so it counts as an init pose in any case.
  initPose.setValid(true);
  config.setInitPose(initPose);
  return issues.toJson();
}

Json::Value processJsonCommandConfigAndPipeline(ModelTrackerConfig& config, ModelTrackerPipelineAsync& pipeline,
                                                const JsonCommandDescription& command) {
  if (command.name == "getAttribute") {
    const std::string name = Parameter::getOrThrow<std::string>(command.param, "att");
    Json::Value answer(Json::objectValue);
    answer["value"] = getAttribute(config, &pipeline, true, name);
    answer["param"] = command.name;
    return answer;
  }
  if (command.name == "setAttribute") {
    const std::string name = Parameter::getOrThrow<std::string>(command.param, "att");
    const std::string value = Parameter::getOrThrow<std::string>(command.param, "val");
    return setAttribute(config, &pipeline, true, name, value).toJson();
  }
  throw CommandNotSupported("processJsonCommandConfigAndPipeline");
}

}  // namespace KRV::ModelTrackerHelper
