// The self-documentation file: laid out by hand, group by group, one entry of
// four quoted strings per visible setting. Every value is JSON-escaped (the
// built-in table has nothing that needs it).

#include "settings/ConfigFile.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "base/JsonText.h"
#include "settings/Logging.h"
#include "settings/Settings.h"
#include "settings/SettingValueChecks.h"

namespace tsnx {
namespace {

// The result includes the surrounding quote marks, so callers add none.
std::string quoted(const std::string& text) {
  std::ostringstream out;
  tsn::writeJsonString(out, text);
  return out.str();
}

// Ends without a comma or newline: the separator is written before the next entry, since JSON
// allows no comma after the last.
void writeEntry(std::ostream& out, const std::string& name, const char* type, const std::string& defaultText,
                const std::string& range, const std::string& description) {
  out << "    " << quoted(name) << ": {\n";
  out << "      \"Type\": " << quoted(type) << ",\n";
  out << "      \"Default\": " << quoted(defaultText) << ",\n";
  out << "      \"Valid Range\": " << quoted(range) << ",\n";
  out << "      \"Description\": " << quoted(description) << "\n";
  out << "    }";
}

bool inGroup(const ISetting& setting, const std::string& groupKey) {
  // A group is a name prefix: key "Ab" takes "AbCd" but not "A", for which compare sees the
  // shorter name and reports a difference. A setting matching two group keys is listed under both.
  return !setting.hidden && setting.name.compare(0, groupKey.size(), groupKey) == 0;
}

} // namespace

void writeGroupDocumentation(std::ostream& out, const std::string& title, const std::string& groupKey) {
  const SettingsStore& store = settingsStore();
  out << "  " << quoted(title) << ": {\n";
  bool first = true;
  // Must run right before writeEntry and after the inGroup test. first is shared by the four
  // loops, so the comma is right even if a type has no setting in this group.
  auto separate = [&] {
    if (!first) {
      out << ",\n";
    }
    first = false;
  };
  for (const auto& [key, id] : store.boolMap) {
    const BoolSetting& setting = *store.bools[id];
    if (inGroup(setting, groupKey)) {
      separate();
      writeEntry(out, setting.name, "Flag", setting.defaultValue ? "true" : "false", "{true, false}",
                 setting.description);
    }
  }
  for (const auto& [key, id] : store.intMap) {
    const IntSetting& setting = *store.ints[id];
    if (inGroup(setting, groupKey)) {
      separate();
      writeEntry(out, setting.name, "Int", std::to_string(setting.defaultValue), intRangeText(setting),
                 setting.description);
    }
  }
  for (const auto& [key, id] : store.doubleMap) {
    const DoubleSetting& setting = *store.doubles[id];
    if (inGroup(setting, groupKey)) {
      separate();
      std::ostringstream defaultText;
      // Default stream formatting keeps six significant digits, so 0.1234567 is shown as 0.123457.
      defaultText << setting.defaultValue;
      writeEntry(out, setting.name, "Real", defaultText.str(), realRangeText(setting), setting.description);
    }
  }
  for (const auto& [key, id] : store.stringMap) {
    const StringSetting& setting = *store.strings[id];
    if (inGroup(setting, groupKey)) {
      separate();
      writeEntry(out, setting.name, "String", setting.defaultValue, setting.validValues, setting.description);
    }
  }
  // Without a matching setting this still closes a valid empty object.
  out << "\n  }";
}

void makeConfigMetadata(std::string& text) {
  std::ostringstream out;
  out << "{\n";
  bool first = true;
  for (const auto& [title, groupKey] : getSettingGroups()) {
    if (!first) {
      out << ",\n";
    }
    first = false;
    writeGroupDocumentation(out, title, groupKey);
  }
  // The last group ends without a newline, so its closing brace and the outer one share a line.
  out << "}\n";
  text = out.str();
}

void writeConfigMetadataFile(const std::string& path) {
  std::string text;
  // Built before the file is opened, so an exception here leaves an existing file untouched.
  makeConfigMetadata(text);
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  if (!file) {
    logError(1) << "Failed to open file \"" << path << "\" for writing config metadata." << std::endl;
    return;
  }
  file << text;
}

} // namespace tsnx
