#pragma once
// The process-wide settings store of the optimiser: typed settings (bool,
// integer, real, string), each addressed by an id of its type and by a key
// "group:name". Operations read settings by id on every run (an array access);
// the set/get commands and configuration files find them by key.
//
// The store is built on first use, before any accessor returns, so every
// setting holds its default before the first option is read. Ranges and
// valid-values texts are documentation only: setters keep any value.
// Integer ids 34 (log level) and 57 (thread count) and string ids 35-38 (log
// channel targets) also reconfigure logging and threading when set.
// There is no lock: the store is written only by the command thread.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "settings/SettingIds.h"

namespace tsnx {

class ISetting {
public:
  ISetting(std::string name, std::string description, bool hidden)
      : name(std::move(name)), description(std::move(description)), hidden(hidden) {}
  virtual ~ISetting() = default;

  std::string name;
  std::string description;
  bool hidden;
};

class BoolSetting : public ISetting {
public:
  BoolSetting(std::string name, std::string description, bool defaultValue, bool hidden)
      : ISetting(std::move(name), std::move(description), hidden), value(defaultValue), defaultValue(defaultValue) {}

  bool value;
  bool defaultValue;
};

class IntSetting : public ISetting {
public:
  IntSetting(std::string name, std::string description, std::int32_t defaultValue, std::int32_t minValue,
             std::int32_t maxValue, std::string rangeText, bool hidden)
      : ISetting(std::move(name), std::move(description), hidden), value(defaultValue), defaultValue(defaultValue),
        minValue(minValue), maxValue(maxValue), rangeText(std::move(rangeText)) {}

  std::int32_t value;
  std::int32_t defaultValue;
  std::int32_t minValue;
  std::int32_t maxValue;
  // Empty unless the valid values are not a plain interval ("{1, 4, 8, 16}").
  std::string rangeText;
};

class DoubleSetting : public ISetting {
public:
  DoubleSetting(std::string name, std::string description, double defaultValue, double minValue, double maxValue,
                bool hidden)
      : ISetting(std::move(name), std::move(description), hidden), value(defaultValue), defaultValue(defaultValue),
        minValue(minValue), maxValue(maxValue) {}

  double value;
  double defaultValue;
  double minValue;
  double maxValue;
};

class StringSetting : public ISetting {
public:
  StringSetting(std::string name, std::string description, std::string defaultValue, std::string validValues,
                bool hidden)
      : ISetting(std::move(name), std::move(description), hidden), value(defaultValue),
        defaultValue(std::move(defaultValue)), validValues(std::move(validValues)) {}

  std::string value;
  std::string defaultValue;
  std::string validValues; // free text listing the accepted words
  // Whether the value was set (by a command line, a configuration or a
  // command), not only left at its default.
  bool assigned = false;
};

// The store's contents. Setting objects are created once and never deleted.
struct SettingsStore {
  std::vector<BoolSetting*> bools;
  std::vector<IntSetting*> ints;
  std::vector<DoubleSetting*> doubles;
  std::vector<StringSetting*> strings;
  // Key -> id, ordered byte-wise (case-sensitive).
  std::map<std::string, int> boolMap;
  std::map<std::string, int> intMap;
  std::map<std::string, int> doubleMap;
  std::map<std::string, int> stringMap;
  std::string unknownName;
};

// The raw store object, filled by initSettingsStore. Accessors go through
// settingsStore(), which guarantees the store is built.
SettingsStore& rawSettingsStore();

// Builds the whole store (maps, then objects, then the fallback name) the
// first time it is called; later calls do nothing.
void initSettingsStore();

inline SettingsStore& settingsStore() {
  static SettingsStore& store = (initSettingsStore(), rawSettingsStore());
  return store;
}

// Lookup by id. The id must name a slot of the type; empty slots (bool 37,
// integer 58, string 26 and 30) answer null.
inline BoolSetting* getBoolSetting(int id) { return settingsStore().bools[id]; }
inline IntSetting* getIntSetting(int id) { return settingsStore().ints[id]; }
inline DoubleSetting* getDoubleSetting(int id) { return settingsStore().doubles[id]; }
inline StringSetting* getStringSetting(int id) { return settingsStore().strings[id]; }

// Update by id; an empty slot is left alone.
void setBoolSetting(int id, bool value);
void setDoubleSetting(int id, double value);
// Id 34 sets the core log level (the value when below 4 read as unsigned,
// else 4); id 57 sets the thread count (negative values as 0).
void setIntSetting(int id, std::int32_t value);
// Ids 35-38 redirect the info, warning, error and progress channels.
void setStringSetting(int id, const std::string& value);

// Lookup by key: true and the id when the key is in that type's map; false
// with id untouched otherwise. Callers that do not know the type ask in the
// order bool, real, integer, string.
bool findBoolSetting(const std::string& key, int& id);
bool findDoubleSetting(const std::string& key, int& id);
bool findIntSetting(const std::string& key, int& id);
bool findStringSetting(const std::string& key, int& id);

// Update by key; a key in no map is ignored.
void setBoolSettingByName(const std::string& key, bool value);
void setDoubleSettingByName(const std::string& key, double value);
void setIntSettingByName(const std::string& key, std::int32_t value);
void setStringSettingByName(const std::string& key, const std::string& value);

// The key of an id, or "unknown" when no key maps to it.
const std::string& getBoolSettingName(int id);
const std::string& getDoubleSettingName(int id);
const std::string& getIntSettingName(int id);
const std::string& getStringSettingName(int id);

struct SettingsGroup {
  std::string title;
  std::vector<int> boolIds;
  std::vector<int> doubleIds;
  std::vector<int> intIds;
  std::vector<int> stringIds;
};

// Replaces the contents by one group per documentation group, each with the
// ids (in key order) of the visible settings whose key begins with the group key.
void listSettingsByGroup(std::vector<SettingsGroup>& groups);

// The documentation groups as (title, group key) in table order.
std::vector<std::pair<std::string, std::string>> getSettingGroups();

// Start-up steps, called by initSettingsStore in this order: the bool, real,
// integer and string key maps, then the bool, real, integer and string objects.
void buildBoolSettingMap();
void buildDoubleSettingMap();
void buildIntSettingMap();
void buildStringSettingMap();
void createBoolSettings();
void createDoubleSettings();
void createIntSettings();
void registerStringSettings();

} // namespace tsnx
