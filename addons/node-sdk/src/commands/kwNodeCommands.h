// The JSON command texts the Node add-on's Worker sends to the SDK worker,
// and the escaping of the texts it inserts into their JSON strings. Plain
// C++ without Node, so that a C++ test checks the exact texts.
#pragma once

#include <string>
#include <string_view>

namespace kwNode {

// Escapes a UTF-8 text for the inside of a JSON string, byte by byte: the
// short escapes for backspace, tab, line feed, form feed and carriage return,
// a backslash before '"' and '\\', "\u00xx" for other bytes below 32; every
// other byte (multi-byte UTF-8 included) is kept.
std::string escapeJsonString(std::string_view text);

// "{\"name\":\"<name>\"}" (the name is inserted as it stands).
std::string plainCommand(std::string_view name);
// "{ \"name\":\"<name>\",\"param\":<parameter>}".
std::string parameterCommand(std::string_view name, std::string_view parameter);

std::string createTrackerCommand(std::string_view uri);
// "create" <word> "FromString" with the configuration text and file name.
std::string createTrackerFromStringCommand(std::string_view text, std::string_view fileName, std::string_view word);
std::string setTargetFpsCommand();
std::string setAttributeCommand(std::string_view name, std::string_view value);
std::string getAttributeCommand(std::string_view name);

// A number with six significant digits, trailing zeros and point dropped,
// in exponent form below 1e-4 and from 1e6 on (C's "%g").
std::string formatNumber(double value);
// The "setInitPose" command for translation t and rotation quaternion q
// (x, y, z, w); the numbers must be finite.
std::string setInitPoseCommand(const double t[3], const double q[4]);

}  // namespace kwNode
