// The attribute operations of the multi-model tracker across its anchors:
// one combined value when reading, all anchors at once or anchor by anchor
// when writing, and the settings that differ from the defaults.

#include <json/writer.h>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVModelTrackerAttributes.h"
#include "Trackers/KRVMultiModelTracker_v1.h"
#include "Trackers/KRVMultiModelTrackerParameters.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Pipelines/Trackers/KRVMultiModelTracker_v1";

void logBadEntry(const Json::Value& entry, const std::exception& e) {
  KRV_LOG(LOG_ERROR, kSource,
          "MultiModelTracker_v1::setAttribute: Entries of the value list must be of the form: {\"anchor\": "
          "\"[ANCHOR_NAME]\", \"value\": \"[NEW_VALUE]\"} - got:\n %s\n%s",
          entry.toStyledString().c_str(), e.what());
}
}  // namespace

bool MultiModelTracker_v1::getAttribute(const std::string& name, std::string* value) const {
  std::vector<std::string> values;
  for (const auto& [anchorName, anchor] : forest_.anchors()) {
    std::string anchorValue;
    if (anchor->getAttribute(name, anchorValue)) values.push_back(std::move(anchorValue));
  }
  if (values.empty()) {
    try {
      values.push_back(ModelTrackerHelper::getAttribute(generalConfig_, nullptr, false, name));
    } catch (const AttributeNotSupportedException&) {
      return false;
    } catch (const AttributeOutOfRangeException& e) {
      KRV_LOG(LOG_WARNING, kSource, "getAttribute (%s): %s\n", name.c_str(), e.what());
      return false;
    }
  }
  *value = MultiModelTrackerParameters::combineAttributeValues(values);
  return true;
}

bool MultiModelTracker_v1::setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) {
  bool taken = true;
  try {
    issues.append(ModelTrackerHelper::setAttribute(generalConfig_, nullptr, false, name, value));
  } catch (const AttributeNotSupportedException&) {
    taken = false;
  } catch (const AttributeOutOfRangeException& e) {
    KRV_LOG(LOG_WARNING, kSource, "setAttribute (%s): %s\n", name.c_str(), e.what());
    taken = false;
  }
  for (const auto& [anchorName, anchor] : forest_.anchors()) {
    if (anchor->setAttribute(name, value, issues)) taken = true;
  }
  return taken;
}

bool MultiModelTracker_v1::setAttributeSeparately(const std::string& name, const Json::Value& values,
                                                  InitIssueList& issues) {
  if (!values.isArray() || values.empty()) return false;
  bool taken = false;
  for (const Json::Value& entry : values) {
    std::string anchorName;
    std::string value;
    try {
      anchorName = Parameter::getOrThrow<std::string>(entry, "anchor");
      value = Parameter::getOrThrow<std::string>(entry, "value");
    } catch (const ParameterException& e) {
      logBadEntry(entry, e);
      continue;
    }
    Anchor& anchor = getAnchor(anchorName);
    try {
      if (anchor.setAttribute(name, value, issues)) taken = true;
    } catch (const ParameterException& e) {
      logBadEntry(entry, e);
    }
  }
  return taken;
}

Json::Value MultiModelTracker_v1::getAttributeSeparately(const std::string& name) const {
  Json::Value answer;
  for (const auto& [anchorName, anchor] : forest_.anchors()) {
    std::string value;
    if (!anchor->getAttribute(name, value)) continue;
    Json::Value entry(Json::objectValue);
    entry["anchor"] = anchorName;
    entry["value"] = value;
    answer.append(entry);
  }
  return answer;
}

Json::Value MultiModelTracker_v1::getNonDefaultAttributes() const {
  Json::Value answer = generalConfig_.toNonDefaultJson();
  const Json::Value general = generalConfig_.toJson();
  Json::Value anchorEntries(Json::arrayValue);
  for (const auto& [anchorName, anchor] : forest_.anchors()) {
    Json::Value entry(Json::objectValue);
    entry["name"] = anchorName;
    const Json::Value differences = JsonUtils::differences(anchor->config.toJson(), general);
    if (!differences.empty()) entry["parameters"] = differences;
    anchorEntries.append(entry);
  }
  if (!anchorEntries.empty()) answer["anchors"] = anchorEntries;
  return answer;
}

}  // namespace KRV
