/*
 * Moves setting values between JSON text and the settings store. Loading runs from loadConfigFile
 * through readConfig, which parses the whole text and hands the members to applyMember, where
 * value checks come before the store is changed. Saving goes the other way: collectConfigValues
 * picks settings out of the store and both writers serialise them. Problems are logged; a load
 * fails when the file cannot be opened or a value is refused.
 */
#include "settings/ConfigFile.h"

#include <cmath>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "base/JsonText.h"
#include "settings/Logging.h"
#include "settings/SettingValueChecks.h"
#include "settings/Settings.h"

namespace tsnx {
namespace {

// Logs a warning or refusal of a value check; true when the value may be stored.
bool passes(const SettingValueCheck& check) {
  switch (check.verdict) {
  case SettingValueCheck::Verdict::Accept: return true;
  case SettingValueCheck::Verdict::Warn: logWarning(2) << check.message << std::endl; return true;
  case SettingValueCheck::Verdict::Refuse: logError(1) << check.message << std::endl; return false;
  }
  return false;
}

// Applies one member; false when its value was refused by the value checks.
bool applyMember(const std::string& key, const picojson::value& value) {
  // The first kind whose lookup knows the key decides how the value is read. A value of the wrong
  // JSON type is logged, leaves the setting as it was and still returns true.
  int id;
  if (findBoolSetting(key, id)) {
    if (value.is<bool>()) {
      setBoolSetting(id, value.get<bool>());
    } else {
      logError(1) << "Unable to interpret given value \"" << jsonTextForm(value) << "\" as boolean flag." << std::endl;
    }
  } else if (findDoubleSetting(key, id)) {
    if (value.is<double>()) {
      if (!passes(checkDoubleSettingValue(*getDoubleSetting(id), value.get<double>()))) return false;
      setDoubleSetting(id, value.get<double>());
    } else {
      logError(1) << "Unable to interpret given value \"" << jsonTextForm(value) << "\" as number." << std::endl;
    }
  } else if (findIntSetting(key, id)) {
    // The range is tested on the truncated value and before the cast, which is undefined for
    // numbers an int cannot hold. So 3.9 becomes 3, -3.9 becomes -3 and 2147483647.5 still fits.
    const double truncated = value.is<double>() ? std::trunc(value.get<double>()) : 0.0;
    if (value.is<double>() && truncated >= -2147483648.0 && truncated <= 2147483647.0) {
      const auto number = static_cast<std::int32_t>(truncated);
      if (!passes(checkIntSettingValue(*getIntSetting(id), number))) return false;
      setIntSetting(id, number);
    } else {
      // Not a number, or a number no 32-bit integer can hold.
      logError(1) << "Unable to interpret given value \"" << jsonTextForm(value) << "\" as number." << std::endl;
    }
  } else if (findStringSetting(key, id)) {
    // Any JSON type is accepted here: true is stored as "true".
    const std::string text = jsonTextForm(value);
    if (!passes(checkStringSettingValue(*getStringSetting(id), text))) return false;
    setStringSetting(id, text);
  } else {
    logError(1) << "No setting found with given name \"" << key << "\"" << std::endl;
  }
  return true;
}

} // namespace

// to_str returns strings without the quotes and escapes that serialize would add.
std::string jsonTextForm(const picojson::value& value) {
  return value.to_str();
}

tsn::Status loadConfigFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) {
    return tsn::Status("Cannot read config file \"" + path + "\".");
  }
  // readConfig also returns true for text it could not parse, so such a file is logged but counts
  // as loaded.
  if (!readConfig(file)) {
    return tsn::Status("Config file \"" + path + "\" holds setting values that were refused.");
  }
  return tsn::Status();
}

bool readConfig(std::istream& stream) {
  picojson::value root;
  std::string error;
  // The whole text first: parsing a contiguous buffer is much faster than
  // parsing through stream iterators. Anything after the first value is ignored.
  const std::string text{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  // The parser recurses once per nesting level; refuse deep input before it
  // descends (a configuration is one flat object).
  if (tsn::jsonNestingDepth(text, kMaxConfigNesting) > kMaxConfigNesting) {
    logError(1) << "Error when parsing config file: nesting deeper than " << kMaxConfigNesting << " levels."
                << std::endl;
    return true;
  }
  try {
    picojson::parse(root, text.data(), text.data() + text.size(), &error);
  } catch (const std::overflow_error&) {
    // A number beyond the double range.
    error = "number out of range.";
  }
  if (!error.empty()) {
    logError(1) << "Error when parsing config file: " << error << std::endl;
    return true;
  }
  if (!root.is<picojson::object>()) {
    logError(1) << "Invalid config JSON, root must be an object." << std::endl;
    return true;
  }
  bool accepted = true;
  for (const auto& [key, value] : root.get<picojson::object>()) {
    // applyMember stands first so that the && cannot skip it: after one refusal the later members
    // are still applied, and the result stays false.
    accepted = applyMember(key, value) && accepted;
  }
  return accepted;
}

void collectConfigValues(picojson::object& members) {
  const SettingsStore& store = settingsStore();
  for (const auto& [key, id] : store.boolMap) {
    const BoolSetting& setting = *store.bools[id];
    // A hidden setting at its default is left out; a changed one is written, so that saving does
    // not lose it.
    if (!setting.hidden || setting.value != setting.defaultValue) {
      members[key] = picojson::value(setting.value);
    }
  }
  for (const auto& [key, id] : store.doubleMap) {
    const DoubleSetting& setting = *store.doubles[id];
    if (!setting.hidden || setting.value != setting.defaultValue) {
      // Tested before the value is built, because picojson throws on NaN and infinity; the
      // remaining settings are still collected.
      if (!std::isfinite(setting.value)) {
        logError(1) << "Setting \"" << key << "\" is not finite and is not written to the config file." << std::endl;
        continue;
      }
      members[key] = picojson::value(setting.value);
    }
  }
  for (const auto& [key, id] : store.intMap) {
    const IntSetting& setting = *store.ints[id];
    if (!setting.hidden || setting.value != setting.defaultValue) {
      // picojson numbers are doubles, which hold every 32-bit integer exactly.
      members[key] = picojson::value(static_cast<double>(setting.value));
    }
  }
  for (const auto& [key, id] : store.stringMap) {
    const StringSetting& setting = *store.strings[id];
    if (!setting.hidden || setting.value != setting.defaultValue) {
      members[key] = picojson::value(setting.value);
    }
  }
}

void writeConfig(std::ostream& stream) {
  picojson::object members;
  collectConfigValues(members);
  stream << picojson::value(members).serialize(true);
}

void writeConfigFile(const std::string& path) {
  picojson::object members;
  collectConfigValues(members);
  const std::string text = picojson::value(members).serialize(true);
  // The caller is not told of a failure to open; it is just logged.
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  if (!file) {
    logError(1) << "Failed to open file \"" << path << "\" for writing config." << std::endl;
    return;
  }
  file << text;
}

} // namespace tsnx
