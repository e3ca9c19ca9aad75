#pragma once

// JSON text given to the utility functions of the C interface.

#include <json/value.h>

namespace kwSDKUtil {

/// Throws std::runtime_error "kwSDKUtil::parseJson(): No json string has been
/// given as argument" for null, and "kwSDKUtil::parseJson(): Failed to parse
/// data <reader messages> with string: <text>" for malformed text.
Json::Value parseJson(const char* text);

}  // namespace kwSDKUtil
