#pragma once

// A parsed JSON command of a host: {"name": ..., "param": ...}, or for one
// pipeline node {"nodeName": ..., "content": {"name": ..., "param": ...}}.
// The worker parses every pushed command text into it; nodes receive it.

#include <json/value.h>
#include <optional>
#include <string>

#include "Base/KRVExport.h"

namespace KRV {

struct KW_EXPORT JsonCommandDescription {
  std::optional<std::string> nodeName;
  std::string name;
  Json::Value param;

  /// Parses a command text; a null text or invalid JSON throws
  /// std::runtime_error, a wrong member CommandInvalidParameter (703).
  static JsonCommandDescription parse(const char* text);
  /// Converts a parsed command object; wrong members throw ParameterWrongType.
  static JsonCommandDescription fromJson(const Json::Value& command);
};

}  // namespace KRV
