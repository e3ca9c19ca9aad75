/*
 * Translates model records between JSON and structs and merges a parsed update into a loaded
 * model. Nearly all reading of optional keys goes through readOptional, so an absent or null key
 * ends as an empty optional, and the update writers put out engaged optionals only.
 * applyModelPropertiesUpdate then touches just the engaged members and leaves the rest of the
 * loaded model alone. It handles the URI before the transform, because a reload overwrites the
 * transform that the update may also set.
 */
#include "ARE/KRVModelProperties.h"

#include "DataBases/KRVJsonUtils.h"
#include "kwErrorCode.h"

namespace KRV {

namespace {

// A key holding JSON null counts as absent. The isObject test has to come first, since JsonCpp's
// isMember raises an error on an array or a number.
bool isPresent(const Json::Value& object, const char* key) {
  return object.isObject() && object.isMember(key) && !object[key].isNull();
}

// Leaves `target` untouched when the key is absent, so callers pass a fresh, empty optional. A
// present value of the wrong kind throws instead of being skipped.
template <class T>
void readOptional(const Json::Value& object, const char* key, std::optional<T>& target) {
  if (!isPresent(object, key)) return;
  try {
    target = Parameter::getOrThrow<T>(object, key);
  } catch (const std::logic_error&) {
    // The lenient conversion of a text that is no number (a bool given as
    // "a") fails inside the standard number parsing: still a type error.
    throw ParameterWrongType<T>(key, object[key]);
  }
}

// The order is x, y, z, w, so the identity rotation becomes [0, 0, 0, 1]. Eigen's four-number
// constructor takes w first, so the two orders must not be mixed up.
Json::Value quaternionArray(const Eigen::Quaternionf& q) {
  return JsonUtils::toJsonArray(JsonUtils::Vector4f(q.x(), q.y(), q.z(), q.w()));
}

void writePresent(Json::Value& out, const ModelPropertiesUpdate& update) {
  if (update.uri) out["uri"] = *update.uri;
  if (update.enabled) out["enabled"] = *update.enabled;
  if (update.occluder) out["occluder"] = *update.occluder;
  if (update.ignoreForZooming) out["ignoreForZooming"] = *update.ignoreForZooming;
  if (update.useLines) out["useLines"] = *update.useLines;
  Json::Value transform = writeModelTransformUpdate(update.transform);
  if (!transform.isNull()) out["transform"] = transform;
}

/// Assigns a present value and tells whether it differed.
bool assign(const std::optional<bool>& value, bool& target) {
  // False covers both "not given" and "given but equal"; in neither case does the target get a new
  // value.
  if (!value) return false;
  const bool changed = *value != target;
  target = *value;
  return changed;
}

}  // namespace

// Writes each key without condition, unlike the update writers. The vectors go out as objects here
// and as arrays in writeModelTransformUpdate.
Json::Value writeModelProperties(const ModelProperties& properties) {
  Json::Value out(Json::objectValue);
  out["uri"] = properties.uri;
  out["enabled"] = properties.enabled;
  out["occluder"] = properties.occluder;
  out["ignoreForZooming"] = properties.ignoreForZooming;
  out["useLines"] = properties.useLines;
  const ARE::Model& m = properties.model;
  Json::Value transform(Json::objectValue);
  transform["t"] = JsonUtils::toJsonObject(JsonUtils::Vector3f(m.translation));
  transform["r"] = JsonUtils::toJsonObject(JsonUtils::Vector4f(m.rotation.x(), m.rotation.y(), m.rotation.z(), m.rotation.w()));
  transform["s"] = JsonUtils::toJsonObject(JsonUtils::Vector3f(m.scale));
  out["transform"] = transform;
  return out;
}

// A value that is no object gives an empty update without an error, because isPresent turns down
// each key and `deprecated` stays false.
ModelTransformUpdate parseModelTransformUpdate(const Json::Value& value, InitIssueList& issues) {
  ModelTransformUpdate update;
  readOptional(value, "t", update.t);
  // The mere presence of "q" decides, even with a null value: {"q": null, "r": [0, 0, 0, 1]} adds
  // the issue and leaves the rotation empty, as "r" is then not looked at.
  const bool deprecated = value.isObject() && value.isMember("q");
  if (deprecated) issues.add(InitIssue(kwErrorCode_DeprecatedParameter, "q-r", ""));
  readOptional(value, deprecated ? "q" : "r", update.r);
  readOptional(value, "s", update.s);
  return update;
}

Json::Value writeModelTransformUpdate(const ModelTransformUpdate& update) {
  if (!update.t && !update.r && !update.s) return Json::Value();
  Json::Value out(Json::objectValue);
  if (update.t) out["t"] = JsonUtils::toJsonArray(JsonUtils::Vector3f(*update.t));
  if (update.r) out["r"] = quaternionArray(*update.r);
  if (update.s) out["s"] = JsonUtils::toJsonArray(JsonUtils::Vector3f(*update.s));
  return out;
}

ModelPropertiesUpdate parseModelPropertiesUpdate(const Json::Value& value, InitIssueList& issues) {
  ModelPropertiesUpdate update;
  readOptional(value, "uri", update.uri);
  readOptional(value, "enabled", update.enabled);
  readOptional(value, "occluder", update.occluder);
  readOptional(value, "ignoreForZooming", update.ignoreForZooming);
  readOptional(value, "useLines", update.useLines);
  // Without this guard a missing or null "transform" would reach the throwing getter, although the
  // key is optional.
  if (isPresent(value, "transform")) {
    update.transform = parseModelTransformUpdate(Parameter::getOrThrow<Json::Value>(value, "transform"), issues);
  }
  return update;
}

Json::Value writeModelPropertiesUpdate(const ModelPropertiesUpdate& update) {
  Json::Value out(Json::objectValue);
  writePresent(out, update);
  return out;
}

NamedModelPropertiesUpdate parseNamedModelProperties(const Json::Value& value, InitIssueList& issues) {
  NamedModelPropertiesUpdate update;
  if (isPresent(value, "name")) update.name = Parameter::getStrictOrThrow<std::string>(value, "name");
  // Assigns the base part only, so the name read just before survives.
  static_cast<ModelPropertiesUpdate&>(update) = parseModelPropertiesUpdate(value, issues);
  return update;
}

Json::Value writeNamedModelPropertiesUpdate(const NamedModelPropertiesUpdate& update) {
  Json::Value out = writeModelPropertiesUpdate(update);
  if (update.name) out["name"] = *update.name;
  return out;
}

// The name has no isPresent guard, so a record without one is refused before its other members are
// parsed.
NamedModelProperties parseNamedModelPropertiesStrict(const Json::Value& value, InitIssueList& issues) {
  NamedModelProperties properties;
  properties.name = Parameter::getStrictOrThrow<std::string>(value, "name");
  static_cast<ModelPropertiesUpdate&>(properties) = parseModelPropertiesUpdate(value, issues);
  return properties;
}

Json::Value writeNamedModelProperties(const NamedModelProperties& properties) {
  Json::Value out = writeModelPropertiesUpdate(properties);
  out["name"] = properties.name;
  return out;
}

// Translation and scale are compared exactly, without a tolerance. Sending a model its current t,
// r and s again still returns true, on account of r alone.
bool applyModelTransformUpdate(const ModelTransformUpdate& update, ARE::Model& model) {
  bool changed = false;
  if (update.t && *update.t != model.translation) {
    model.translation = *update.t;
    changed = true;
  }
  if (update.r) {
    model.rotation = *update.r;
    changed = true;
  }
  if (update.s && *update.s != model.scale) {
    model.scale = *update.s;
    changed = true;
  }
  return changed;
}

bool applyModelPropertiesUpdate(const ModelPropertiesUpdate& update, ModelProperties& properties,
                                const ModelReloader& reload, InitIssueList& issues) {
  bool changed = false;
  if (update.uri) {
    // The comparison must come before the assignment; afterwards the two would be equal and no
    // reload would happen.
    const bool differs = *update.uri != properties.uri;
    properties.uri = *update.uri;
    if (differs) {
      ARE::Model loaded = reload(properties.uri, issues);
      // The transform stored in the newly loaded node replaces the current one, including earlier
      // changes to it. Only these four members are taken over; anything else in the model node
      // keeps its value.
      properties.model.translation = loaded.translation;
      properties.model.rotation = loaded.rotation;
      properties.model.scale = loaded.scale;
      properties.model.children = std::move(loaded.children);
      changed = true;
    }
  }
  // `|=` evaluates its right side even when `changed` is already true. A short-circuiting `||`
  // would skip the remaining assignments after the first change.
  changed |= assign(update.enabled, properties.enabled);
  changed |= assign(update.occluder, properties.occluder);
  assign(update.ignoreForZooming, properties.ignoreForZooming);
  changed |= assign(update.useLines, properties.useLines);
  // Runs last so that a transform in the update wins over the one from a reload: a file with scale
  // 1 and an update with s = 2 end at 2.
  changed |= applyModelTransformUpdate(update.transform, properties.model);
  return changed;
}

}  // namespace KRV
