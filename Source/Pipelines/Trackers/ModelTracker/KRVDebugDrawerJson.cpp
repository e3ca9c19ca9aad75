// The "showLineModel" settings of the debug drawer: the strict reader, the
// older flat keys it replaced, the writer and the attribute of that name.

#include <array>
#include <exception>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVJsonUtils.h"
#include "ARE/KRVSerializedModel.h"
#include "ModelTracker/KRVDebugDrawer.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/Pipelines/Trackers/ModelTracker/KRVDebugDrawer";
constexpr const char* kKey = "showLineModel";

// The older flat keys, in the order they are reported.
constexpr std::array<const char*, 9> kDeprecatedKeys = {
    "showLineModelTracked",      "showLineModelCritical",       "showLineModelLost",
    "showLineModelTrackedInvalid", "showLineModelTrackedColor",   "showLineModelCriticalColor",
    "showLineModelLostColor",    "showLineModelTrackedInvalidColor", "showLineModelWithName"};

// Pairs a JSON key with the Configuration field it stands for. The readers and the writer loop
// over the same table, so a state added to it is read and written alike; drawLineModel has its own
// switch over the state numbers.
struct StateMember {
  const char* key;
  DebugDrawer::StateStyle DebugDrawer::Configuration::*style;
};
constexpr std::array<StateMember, 3> kStates = {{{"tracked", &DebugDrawer::Configuration::tracked},
                                                 {"critical", &DebugDrawer::Configuration::critical},
                                                 {"lost", &DebugDrawer::Configuration::lost}}};

// Gives absent members, explicit nulls and non-object parents the same answer, a shared null, so
// callers need a single isNull test. The object test comes first because JsonCpp's isMember must
// not be asked of an array, string or number. The result is a reference into the object and lives
// no longer than it does.
const Json::Value& member(const Json::Value& object, const char* key) {
  static const Json::Value null;
  return object.isObject() && object.isMember(key) ? object[key] : null;
}

void requireObject(const Json::Value& value, const char* key) {
  if (!value.isObject()) throw ParameterWrongType<Json::Value>(key, value);
}

// Exchanges the reader's own wrong-type exception for the one that carries the key, so the message
// can name the setting. Other exceptions pass through unchanged.
PixelRGB readColor(const Json::Value& value, const char* key) {
  try {
    return JsonUtils::getOrThrow<PixelRGB>(value);
  } catch (const JsonUtils::JsonParsingWrongType&) {
    throw ParameterWrongType<PixelRGB>(key, value);
  }
}

void readEnabled(const Json::Value& value, DebugDrawer::Configuration& configuration) {
  if (value.isNull()) return;
  if (value.isBool()) return configuration.setEnabled(value.asBool());
  requireObject(value, "enabled");
  // States that are missing or null keep their flag: {"lost": true} switches on the lost state and
  // leaves tracked and critical as they were.
  for (const StateMember& state : kStates) {
    const Json::Value& flag = member(value, state.key);
    if (!flag.isNull()) (configuration.*state.style).enabled = Parameter::getStrictOrThrow<bool>(value, state.key);
  }
}

void readLineWidth(const Json::Value& value, DebugDrawer::Configuration& configuration) {
  if (value.isNull()) return;
  // A negative width is kept as its unsigned pattern and written back as the
  // same signed number, so that the setting survives a write and a read.
  if (value.isInt()) return configuration.setLineWidth(static_cast<uint32_t>(value.asInt()));
  // An integer outside the int range, such as 3000000000, fails isInt above and is rejected here
  // as no object.
  requireObject(value, "lineWidth");
  for (const StateMember& state : kStates) {
    const Json::Value& width = member(value, state.key);
    if (!width.isNull())
      (configuration.*state.style).lineWidth = static_cast<uint32_t>(Parameter::getStrictOrThrow<int>(value, state.key));
  }
}

void readColors(const Json::Value& value, DebugDrawer::Configuration& configuration) {
  if (value.isNull()) return;
  if (value.isArray()) {
    // A single array such as [255, 0, 0] colours all three states. The colour is read before the
    // mode is changed, so an unreadable array leaves both as they were.
    configuration.setColor(readColor(value, "color"));
    configuration.colorMode = DebugDrawer::kStateColorMode;
    return;
  }
  if (value.isString() && value.asString() == "perCorrespondency") {
    configuration.colorMode = DebugDrawer::kPerCorrespondencyColorMode;
    return;
  }
  // Any string other than "perCorrespondency" ends here with an exception.
  requireObject(value, "color");
  for (const StateMember& state : kStates) {
    const Json::Value& color = member(value, state.key);
    if (!color.isNull()) (configuration.*state.style).color = readColor(color, state.key);
  }
  // Set last, so a bad state colour leaves the mode alone, though colours read before it stay
  // changed. An empty object changes no colour but still returns to state colours.
  configuration.colorMode = DebugDrawer::kStateColorMode;
}

// Keeps the name and the filter in step: an empty name removes the filter, any other replaces it
// with the id made from the name, and an absent or null one touches neither. The name is stored as
// well because toJson writes it rather than the id.
void readName(const Json::Value& object, DebugDrawer::Configuration& configuration) {
  if (member(object, "name").isNull()) return;
  configuration.name = Parameter::getStrictOrThrow<std::string>(object, "name");
  if (configuration.name.empty())
    configuration.modelFilter.reset();
  else
    configuration.modelFilter = makeModelID(configuration.name).getID();
}

Json::Value colorToJson(const PixelRGB& color) {
  Json::Value array(Json::arrayValue);
  array.append(Json::Value(int(color.r)));
  array.append(Json::Value(int(color.g)));
  array.append(Json::Value(int(color.b)));
  return array;
}

}  // namespace

void DebugDrawer::readShowLineModel(const Json::Value& value, Configuration& configuration) {
  if (value.isNull()) return;
  if (value.isBool()) return configuration.setEnabled(value.asBool());
  requireObject(value, kKey);
  // The order decides what survives a failure: with a bad "color", the flags and widths are
  // already changed, while "name" is not read at all.
  readEnabled(member(value, "enabled"), configuration);
  readLineWidth(member(value, "lineWidth"), configuration);
  readColors(member(value, "color"), configuration);
  readName(value, configuration);
}

std::pair<DebugDrawer::Configuration, InitIssueList> DebugDrawer::parseConfiguration(
    const Json::Value& trackerConfiguration, Configuration current) {
  // Works on the by-value copy, so an exception here returns no half-read configuration, whereas
  // setAttribute edits its argument in place.
  readShowLineModel(member(trackerConfiguration, kKey), current);
  InitIssueList issues;
  for (const char* key : kDeprecatedKeys) {
    // Tests presence, not value, so an older key set to null is reported too. For
    // "showLineModelTracked" the issue text becomes "showLineModelTracked-showLineModel".
    if (!trackerConfiguration.isObject() || !trackerConfiguration.isMember(key)) continue;
    KRV_LOG(LOG_WARNING, kLogSource, "Ignoring deprecated parameter \"%s\".\n", key);
    issues.add(InitIssue(20, std::string(key) + "-" + kKey, ""));
  }
  return {std::move(current), std::move(issues)};
}

Json::Value DebugDrawer::toJson(const Configuration& configuration) {
  Json::Value object(Json::objectValue);
  // These references stay valid while further members are added, because JsonCpp keeps object
  // members in a map.
  Json::Value& enabled = object["enabled"] = Json::Value(Json::objectValue);
  Json::Value& lineWidth = object["lineWidth"] = Json::Value(Json::objectValue);
  for (const StateMember& state : kStates) {
    const StateStyle& style = configuration.*state.style;
    enabled[state.key] = style.enabled;
    // The signed form is what readLineWidth accepts: 4294967295 is written as -1 and read back to
    // the same pattern, while the unsigned number would be refused.
    lineWidth[state.key] = static_cast<int32_t>(style.lineWidth);
  }
  // In this mode the state colours are not written, so a later read keeps whatever colours its
  // target already holds.
  if (configuration.colorMode != kStateColorMode) {
    object["color"] = "perCorrespondency";
  } else {
    Json::Value& color = object["color"] = Json::Value(Json::objectValue);
    for (const StateMember& state : kStates) color[state.key] = colorToJson((configuration.*state.style).color);
  }
  // Leaving out an empty name means that reading this text over a configuration with a name does
  // not remove that name or its filter.
  if (!configuration.name.empty()) object["name"] = configuration.name;
  Json::Value result(Json::objectValue);
  result[kKey] = std::move(object);
  return result;
}

bool DebugDrawer::getAttribute(const Configuration& configuration, const std::string& name, std::string& value) {
  if (name != kKey) return false;
  // Returns the inner object without the "showLineModel" wrapper, which is the form setAttribute
  // takes.
  value = toJson(configuration)[kKey].toStyledString();
  return true;
}

bool DebugDrawer::setAttribute(Configuration& configuration, const std::string& name, const std::string& value) {
  if (name != kKey) return false;
  // Covers both parsing and reading, so neither malformed text nor a wrong type reaches the caller
  // as an exception. True therefore tells that the name belongs here, not that the value was
  // applied.
  try {
    Json::Value wrapped(Json::objectValue);
    wrapped[kKey] = JsonUtils::parse(value);
    readShowLineModel(wrapped[kKey], configuration);
  } catch (const std::exception& e) {
    KRV_LOG(LOG_WARNING, kLogSource,
            "ModelTracker_v1::setAttribute: Could not update \"showLineModel\" configuration: %s", e.what());
  }
  return true;
}

}  // namespace KRV
