#include "Trackers/KRVMultiModelTrackerParameters.h"

#include <algorithm>

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"

namespace KRV::MultiModelTrackerParameters {

namespace {
// The anchor-level places of these keys are deprecated; "modelURI" never had one.
const std::vector<std::string> kDeprecatedAnchorLevelKeys = {"models", "workSpaceDefinitionURI",
                                                             "workSpaceDefinition"};
constexpr const char* kProgressKey = "_AutoInitSetupProgress";
}  // namespace

const std::vector<std::string>& anchorSpecificKeys() {
  static const std::vector<std::string> keys = {"models", "modelURI", "workSpaceDefinitionURI",
                                                "workSpaceDefinition"};
  return keys;
}

Json::Value generalSection(const Json::Value& parameters, InitIssueList& issues) {
  Json::Value general(Json::objectValue);
  const auto& specific = anchorSpecificKeys();
  // getMemberNames is sorted, so issues come in ascending byte order of the keys.
  for (const std::string& key : parameters.getMemberNames()) {
    if (std::find(specific.begin(), specific.end(), key) == specific.end()) {
      general[key] = parameters[key];
      continue;
    }
    issues.add(InitIssue(kwErrorCode_ParameterValueIgnored, key + " :: :: ",
                         "'" + key +
                             "' cannot be set in a general parameter section of a MultiModelTracker, since it is an "
                             "anchor specific setting. Please move this to the parameter section of the corresponding "
                             "anchor."));
  }
  return general;
}

Json::Value anchorParameters(const Json::Value& description, InitIssueList& issues) {
  Json::Value parameters = Parameter::getOrDefault<Json::Value>(description, "parameters", Json::Value(Json::objectValue));
  for (const std::string& key : kDeprecatedAnchorLevelKeys) {
    const Json::Value& value = Parameter::Detail::member(description, key);
    if (value.isNull()) continue;
    if (parameters.isMember(key) && !parameters[key].isNull())
      throw LoadingException("The parameter \"" + key +
                             "\" is set inside the anchor section (deprecated) and the parameters section.These "
                             "parameters are mutually exclusive.");
    parameters[key] = value;
    issues.add(InitIssue(kwErrorCode_DeprecatedParameter, "anchor." + key + "-anchor.parameters" + key,
                         "Please move the parameter \"" + key +
                             "\" from the anchor to the corresponding parameter section inside the anchor."));
  }
  return parameters;
}

std::string combineAttributeValues(const std::vector<std::string>& values) {
  if (values.empty()) throw InternalError("Trying to combine empty vector of attributes.");
  for (const std::string& value : values) {
    if (value != values.front()) return "AMBIGUOUS";
  }
  return values.front();
}

Json::Value mergeTrackingStates(const std::vector<std::pair<std::string, Json::Value>>& anchorStates) {
  Json::Value state;
  double progressSum = 0.0;
  int progressCount = 0;
  for (const auto& [name, anchorState] : anchorStates) {
    Json::Value object = anchorState.isObject() && anchorState["objects"].isArray() && !anchorState["objects"].empty()
                             ? anchorState["objects"][0]
                             : Json::Value();
    if (!object.isObject() && !object.isNull()) object = Json::Value();
    object["name"] = name;
    state["objects"].append(object);
    if (object.isMember(kProgressKey) && object[kProgressKey].isNumeric()) {
      progressSum += object[kProgressKey].asDouble();
      ++progressCount;
    }
  }
  state[kProgressKey] = progressCount == 0 ? 0.0 : progressSum / progressCount;
  return state;
}

}  // namespace KRV::MultiModelTrackerParameters
