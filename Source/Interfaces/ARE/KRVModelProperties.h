#pragma once

// The JSON record of one model of a tracked object: where its file lies,
// whether it is rendered and tracked, whether it only hides other geometry,
// and its transform. Complete, update and named forms, their readers and
// writers, and the rule by which an update changes a loaded model.

#include <functional>
#include <optional>
#include <string>

#include <Eigen/Geometry>
#include <json/value.h>

#include "ARE/AREModel.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"

namespace KRV {

/// One loaded model as an object model keeps it.
struct KW_EXPORT ModelProperties {
  std::string uri;
  bool enabled = true;
  bool occluder = false;
  bool ignoreForZooming = false;
  bool useLines = false;
  /// The model node: its transform and child meshes.
  ARE::Model model;
};

struct KW_EXPORT ModelTransformUpdate {
  std::optional<Eigen::Vector3f> t;
  std::optional<Eigen::Quaternionf> r;
  std::optional<Eigen::Vector3f> s;
};

struct KW_EXPORT ModelPropertiesUpdate {
  std::optional<std::string> uri;
  std::optional<bool> enabled;
  std::optional<bool> occluder;
  std::optional<bool> ignoreForZooming;
  std::optional<bool> useLines;
  ModelTransformUpdate transform;
};

struct KW_EXPORT NamedModelPropertiesUpdate : ModelPropertiesUpdate {
  std::optional<std::string> name;
};

struct KW_EXPORT NamedModelProperties : ModelPropertiesUpdate {
  std::string name;
};

/// Loads the model node of a URI (the object model passes its cached loader).
using ModelReloader = std::function<ARE::Model(const std::string& uri, InitIssueList& issues)>;

/// All six keys; "transform" with "t", "r", "s" as objects.
KW_EXPORT Json::Value writeModelProperties(const ModelProperties& properties);

/// Wrong kinds throw ParameterWrongType; "q" is read in place of "r" with
/// the deprecation issue 20 "q-r".
KW_EXPORT ModelTransformUpdate parseModelTransformUpdate(const Json::Value& value, InitIssueList& issues);
/// Null when nothing is present; else the present members as arrays.
KW_EXPORT Json::Value writeModelTransformUpdate(const ModelTransformUpdate& update);

KW_EXPORT ModelPropertiesUpdate parseModelPropertiesUpdate(const Json::Value& value, InitIssueList& issues);
/// The present members only; "transform" only when it has members.
KW_EXPORT Json::Value writeModelPropertiesUpdate(const ModelPropertiesUpdate& update);

/// "name" is optional here.
KW_EXPORT NamedModelPropertiesUpdate parseNamedModelProperties(const Json::Value& value, InitIssueList& issues);
KW_EXPORT Json::Value writeNamedModelPropertiesUpdate(const NamedModelPropertiesUpdate& update);
/// "name" is required and must be a string.
KW_EXPORT NamedModelProperties parseNamedModelPropertiesStrict(const Json::Value& value, InitIssueList& issues);
KW_EXPORT Json::Value writeNamedModelProperties(const NamedModelProperties& properties);

/// A given rotation always counts as a change; an equal translation or scale does not.
KW_EXPORT bool applyModelTransformUpdate(const ModelTransformUpdate& update, ARE::Model& model);

/// Applies the update and tells whether anything changed. A changed URI is
/// assigned first and then reloaded through `reload`, whose exceptions pass
/// (the URI stays assigned); `ignoreForZooming` never counts as a change.
KW_EXPORT bool applyModelPropertiesUpdate(const ModelPropertiesUpdate& update, ModelProperties& properties,
                                          const ModelReloader& reload, InitIssueList& issues);

}  // namespace KRV
