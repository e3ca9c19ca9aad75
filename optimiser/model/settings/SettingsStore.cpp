#include "settings/Settings.h"

#include "base/CoreServices.h"
#include "settings/Logging.h"

namespace tsnx {
namespace {

template <typename Map>
bool findIn(const Map& map, const std::string& key, int& id) {
  auto it = map.find(key);
  if (it == map.end()) {
    return false;
  }
  id = it->second;
  return true;
}

template <typename Map>
const std::string& nameIn(const Map& map, int id) {
  for (const auto& [key, keyId] : map) {
    if (keyId == id) {
      return key;
    }
  }
  return settingsStore().unknownName;
}

template <typename Slots>
void appendGroupIds(const std::map<std::string, int>& map, const Slots& slots, const std::string& groupKey,
                    std::vector<int>& ids) {
  for (const auto& [key, id] : map) {
    const auto* setting = slots[id];
    if (setting->hidden) {
      continue;
    }
    if (setting->name.compare(0, groupKey.size(), groupKey) == 0 && setting->name.size() >= groupKey.size()) {
      ids.push_back(id);
    }
  }
}

} // namespace

void setBoolSetting(int id, bool value) {
  if (BoolSetting* setting = getBoolSetting(id)) {
    setting->value = value;
  }
}

void setDoubleSetting(int id, double value) {
  if (DoubleSetting* setting = getDoubleSetting(id)) {
    setting->value = value;
  }
}

void setIntSetting(int id, std::int32_t value) {
  IntSetting* setting = getIntSetting(id);
  if (!setting) {
    return;
  }
  if (id == IntSettingId::LoggingInfoLevel) {
    tsn::setLogLevel(static_cast<std::uint32_t>(value) < 4u ? value : 4);
  } else if (id == IntSettingId::GeneralMaxConcurrentThreads) {
    tsn::setThreadCount(value < 0 ? 0 : value);
  }
  setting->value = value;
}

void setStringSetting(int id, const std::string& value) {
  StringSetting* setting = getStringSetting(id);
  if (!setting) {
    return;
  }
  switch (id) {
  case StringSettingId::GeneralInfoStream: setInfoLogTarget(value); break;
  case StringSettingId::GeneralWarningStream: setWarningLogTarget(value); break;
  case StringSettingId::GeneralErrorStream: setErrorLogTarget(value); break;
  case StringSettingId::GeneralProgressStream: setProgressLogTarget(value); break;
  default: break;
  }
  setting->value = value;
  setting->assigned = true;
}

bool findBoolSetting(const std::string& key, int& id) { return findIn(settingsStore().boolMap, key, id); }
bool findDoubleSetting(const std::string& key, int& id) { return findIn(settingsStore().doubleMap, key, id); }
bool findIntSetting(const std::string& key, int& id) { return findIn(settingsStore().intMap, key, id); }
bool findStringSetting(const std::string& key, int& id) { return findIn(settingsStore().stringMap, key, id); }

void setBoolSettingByName(const std::string& key, bool value) {
  int id;
  if (findBoolSetting(key, id)) {
    setBoolSetting(id, value);
  }
}

void setDoubleSettingByName(const std::string& key, double value) {
  int id;
  if (findDoubleSetting(key, id)) {
    setDoubleSetting(id, value);
  }
}

void setIntSettingByName(const std::string& key, std::int32_t value) {
  int id;
  if (findIntSetting(key, id)) {
    setIntSetting(id, value);
  }
}

void setStringSettingByName(const std::string& key, const std::string& value) {
  int id;
  if (findStringSetting(key, id)) {
    setStringSetting(id, value);
  }
}

const std::string& getBoolSettingName(int id) { return nameIn(settingsStore().boolMap, id); }
const std::string& getDoubleSettingName(int id) { return nameIn(settingsStore().doubleMap, id); }
const std::string& getIntSettingName(int id) { return nameIn(settingsStore().intMap, id); }
const std::string& getStringSettingName(int id) { return nameIn(settingsStore().stringMap, id); }

void listSettingsByGroup(std::vector<SettingsGroup>& groups) {
  const SettingsStore& store = settingsStore();
  groups.clear();
  for (const auto& [title, groupKey] : getSettingGroups()) {
    SettingsGroup group;
    group.title = title;
    appendGroupIds(store.boolMap, store.bools, groupKey, group.boolIds);
    appendGroupIds(store.doubleMap, store.doubles, groupKey, group.doubleIds);
    appendGroupIds(store.intMap, store.ints, groupKey, group.intIds);
    appendGroupIds(store.stringMap, store.strings, groupKey, group.stringIds);
    groups.push_back(std::move(group));
  }
}

} // namespace tsnx
