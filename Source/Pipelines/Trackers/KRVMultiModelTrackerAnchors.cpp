// The anchors of the multi-model tracker: how they are made from their
// descriptions, arranged as a forest, and addressed by the node's commands.

#include <algorithm>
#include <utility>

#include "ApplicationFramework/KRVInitPose.h"
#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVAnchorSpecificURI.h"
#include "ModelTracker/KRVModelTrackerCommands.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TrackingFramework/Base/KRVModelAnswers.h"
#include "Trackers/KRVMultiModelTracker_v1.h"
#include "Trackers/KRVMultiModelTrackerParameters.h"

namespace KRV {

/// What one parseAnchor call has done so far, so that a failure can undo it.
struct MultiModelTracker_v1::ParseTransaction {
  std::vector<std::string> storedNames;
  std::vector<std::string> registeredNames;
};

std::pair<Anchor*, InitIssueList> MultiModelTracker_v1::parseAnchor(const Json::Value& description) {
  ParseTransaction transaction;
  InitIssueList issues;
  try {
    Anchor& anchor = parseAnchorInto(description, issues, transaction);
    return {&anchor, issues};
  } catch (...) {
    // No orphan anchor (stored but placed nowhere) and no output of a name
    // that no anchor bears stays behind.
    for (auto it = transaction.storedNames.rbegin(); it != transaction.storedNames.rend(); ++it)
      forest_.discardSubtree(*it);
    for (const std::string& name : transaction.registeredNames) {
      if (!forest_.contains(name)) removeAnchorOutputs(name, true);
    }
    throw;
  }
}

Anchor& MultiModelTracker_v1::parseAnchorInto(const Json::Value& description, InitIssueList& issues,
                                              ParseTransaction& transaction) {
  const std::string name = Parameter::getOrThrow<std::string>(description, "name");
  addGetters(name);
  addMultiViewGetters(name);
  transaction.registeredNames.push_back(name);
  forest_.checkNameUnused(name);

  auto anchor = std::make_unique<Anchor>(modelCache_);
  ModelTrackerConfig config = generalConfig_;
  // Every anchor reads and writes init data of its own; the anchor's own
  // "initDataURI" still overrides this.
  if (!config.initDataURI.empty()) config.setInitDataURI(anchorSpecificURI(config.initDataURI, name));

  InitIssueList anchorIssues;
  const Json::Value parameters = MultiModelTrackerParameters::anchorParameters(description, anchorIssues);
  auto [parsed, parserIssues] = ModelTrackerConfig::parseModelTrackerConfig(parameters, config);
  anchorIssues.append(parserIssues);
  anchorIssues.append(anchor->load(parsed));
  anchor->enabled = Parameter::getOrDefault<bool>(description, "enabled", true);

  Anchor& stored = forest_.store(name, std::move(anchor));
  transaction.storedNames.push_back(name);
  issues.append(anchorIssues);

  const Json::Value& children = Parameter::Detail::member(description, "children");
  if (!children.isNull()) {
    for (const Json::Value& childDescription : Parameter::getArrayOrThrow<Json::Value>(description, "children")) {
      Anchor& child = parseAnchorInto(childDescription, issues, transaction);
      AnchorForest<Anchor>::appendChild(stored, child);
    }
  }
  return stored;
}

Anchor& MultiModelTracker_v1::getAnchor(const std::string& name) const { return forest_.get(name); }

void MultiModelTracker_v1::removeAnchor(const std::string& name) {
  forest_.get(name);
  // The mapped-texture output stays and yields nothing from now on.
  removeAnchorOutputs(name, false);
  forest_.remove(name);
}

void MultiModelTracker_v1::setAnchorParent(const std::string& name, const std::string& parentName) {
  forest_.setParent(name, parentName);
}

void MultiModelTracker_v1::removeAnchorParent(const std::string& name) { forest_.removeParent(name); }

std::string MultiModelTracker_v1::getAnchorParentName(const std::string& name) const {
  return forest_.parentName(name);
}

// ---- commands ----

namespace {
Json::Value valueAnswer(const Json::Value& value) {
  Json::Value answer(Json::objectValue);
  answer["value"] = value;
  return answer;
}
}  // namespace

Json::Value MultiModelTracker_v1::processJsonCommand(const JsonCommandDescription& command) {
  const std::string& name = command.name;
  const Json::Value& param = command.param;
  auto anchorName = [&] { return Parameter::getOrThrow<std::string>(param, "anchorName"); };

  if (name == "addAnchor") {
    auto [anchor, issues] = parseAnchor(param);
    forest_.appendRoot(*anchor);
    return issues.toJson();
  }
  if (name == "anchorExists") return valueAnswer(forest_.contains(anchorName()));
  if (name == "removeAnchor") {
    removeAnchor(anchorName());
    return Json::Value();
  }
  if (name == "resetHard" || name == "resetSoft") {
    for (const auto& [n, anchor] : forest_.anchors()) {
      if (name == "resetHard")
        anchor->resetHard();
      else
        anchor->resetSoft();
    }
    return Json::Value();
  }
  if (name == "setInitPose") return setInitPose(param);
  if (name == "anchorCommand") return anchorCommand(command);
  if (name == "enableAnchor") {
    Anchor& anchor = getAnchor(anchorName());
    anchor.enabled = true;
    anchor.resetSoft();
    return Json::Value();
  }
  if (name == "anchorEnabled") return valueAnswer(getAnchor(anchorName()).enabled);
  if (name == "disableAnchor") {
    Anchor& anchor = getAnchor(anchorName());
    anchor.resetSoft();
    for (Anchor* child : anchor.children) child->resetSoft();
    anchor.enabled = false;
    return Json::Value();
  }
  if (name == "setAnchorParent") {
    const std::string anchor = anchorName();
    setAnchorParent(anchor, Parameter::getOrThrow<std::string>(param, "parentAnchorName"));
    return Json::Value();
  }
  if (name == "removeAnchorParent") {
    removeAnchorParent(anchorName());
    return Json::Value();
  }
  if (name == "getAnchorParentName") return valueAnswer(getAnchorParentName(anchorName()));
  if (name == "setAttributeSeparately") {
    const std::string attribute = Parameter::getOrThrow<std::string>(param, "name");
    InitIssueList issues;
    if (!setAttributeSeparately(attribute, Parameter::Detail::member(param, "values"), issues))
      throw CommandParameterValueNotSupported("param.name", attribute, "MultiModelTracker");
    return issues.toJson();
  }
  if (name == "getAttributeSeparately")
    return getAttributeSeparately(Parameter::getOrThrow<std::string>(param, "att"));
  if (name == "getNonDefaultAttributes") return getNonDefaultAttributes();
  return PipelineInterface::processJsonCommand(command);
}

JsonAndBinaryData MultiModelTracker_v1::processJsonAndBinaryCommand(
    const JsonAndBinaryDataCommandDescription& command) {
  if (command.name == "anchorCommand") return anchorCommand(command);
  if (command.name == "loadAndCacheModels") return loadAndCacheModels(command.param);
  return PipelineInterface::processJsonAndBinaryCommand(command);
}

Json::Value MultiModelTracker_v1::setInitPose(const Json::Value& param) {
  InitIssueList issues;
  for (Anchor* root : forest_.roots()) {
    if (param.isNull())
      root->config.setInitPose(std::nullopt);
    else
      root->config.setInitPose(parseInitPose(param, issues));
  }
  return issues.toJson();
}

Json::Value MultiModelTracker_v1::anchorCommand(const JsonCommandDescription& command) {
  const std::string anchorName = Parameter::getOrThrow<std::string>(command.param, "anchorName");
  Anchor& anchor = getAnchor(anchorName);
  std::optional<JsonCommandDescription> inner;
  try {
    inner = JsonCommandDescription::fromJson(Parameter::getOrThrow<Json::Value>(command.param, "content"));
    return ModelTrackerHelper::processJsonCommand(anchor.config, anchor.getPipeline(),
                                                  pipelineData_.cameraFromWorld, *inner);
  } catch (const AttributeNotSupportedException& e) {
    throw CommandParameterValueNotSupported("param.att", e.name, anchorName);
  } catch (const AttributeOutOfRangeException&) {
    // The exception names no attribute; the inner command's "att" does.
    const Json::Value& att = inner ? Parameter::Detail::member(inner->param, "att") : Json::Value::nullSingleton();
    throw CommandParameterValueNotSupported("param.att", att.isString() ? att.asString() : "", anchorName);
  } catch (const CommandNotSupported&) {
  }
  return PipelineInterface::processJsonCommand(command);
}

JsonAndBinaryData MultiModelTracker_v1::anchorCommand(const JsonAndBinaryDataCommandDescription& command) {
  Anchor& anchor = getAnchor(Parameter::getOrThrow<std::string>(command.param, "anchorName"));
  try {
    const JsonCommandDescription content =
        JsonCommandDescription::fromJson(Parameter::getOrThrow<Json::Value>(command.param, "content"));
    JsonAndBinaryDataCommandDescription inner;
    inner.name = content.name;
    inner.param = content.param;
    inner.data = command.data;
    inner.dataSize = command.dataSize;
    return ModelTrackerHelper::processJsonAndBinaryCommand(anchor.getPipeline(), anchor.config.metric,
                                                           anchor.config.useExternalEdgeShader, inner);
  } catch (const CommandNotSupported&) {
  }
  return PipelineInterface::processJsonAndBinaryCommand(command);
}

JsonAndBinaryData MultiModelTracker_v1::loadAndCacheModels(const Json::Value& param) {
  InitIssueList issues;
  std::vector<ARE::Model> models;
  for (const std::string& uri : Parameter::getArrayOrThrow<std::string>(param, "uris"))
    models.push_back(modelCache_->get(uri, issues));
  return makeModelsAnswer(models, issues);
}

}  // namespace KRV
