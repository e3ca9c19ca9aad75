#pragma once
// Configuration files (JSON objects mapping setting keys to values) and the
// self-documentation file that lists every visible setting by group.
//
// Reading applies members in key order with JSON-typed rules: a bool setting
// takes a JSON boolean, a real one a number, an integer one a number truncated
// toward zero, a string one any value in its text form. Values are checked
// against their setting's published range and word list first
// (settings/SettingValueChecks.h): a refused value is logged and skipped.
// Other problems are logged per member (error channel) and never fail the
// load; a refused value fails it after the other members are applied.
// Input nested deeper than kMaxConfigNesting is refused before parsing.

#include <cstddef>
#include <iosfwd>
#include <string>

#include <picojson.h>

#include "base/Status.h"

namespace tsnx {

inline constexpr const char* defaultConfigFileName = "tsn_config.json";
inline constexpr std::size_t kMaxConfigNesting = 256;

// Code 4 "Cannot read config file \"<path>\"." when the file cannot be opened;
// code 4 naming the file when a value was refused; success otherwise.
tsn::Status loadConfigFile(const std::string& path);
// Parses one JSON value from the stream and applies its members; false when
// a member's value was refused.
bool readConfig(std::istream& stream);

// Writes every visible setting and every hidden one that differs from its
// default. Values are collected before the file is opened, so an existing
// file is never left emptied.
void writeConfigFile(const std::string& path);
void writeConfig(std::ostream& stream);
// Adds one member per setting to be saved. A real whose value is not finite
// cannot be a JSON number: it is left out with an error message.
void collectConfigValues(picojson::object& members);

// The text form of a JSON value, as string settings store it and messages
// show it: strings as they are, numbers "%.f" when integral below 2^53 and
// "%.17g" otherwise, arrays "array", objects "object".
std::string jsonTextForm(const picojson::value& value);

void writeConfigMetadataFile(const std::string& path);
void makeConfigMetadata(std::string& text);
void writeGroupDocumentation(std::ostream& stream, const std::string& title, const std::string& groupKey);

} // namespace tsnx
