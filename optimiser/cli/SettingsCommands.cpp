/*
 * Lets the pipeline read, change, load and save settings between other commands. A name is tried
 * against each value type in turn, and the id that a find call fills in is used with the accessors
 * of that same type. Setting a value goes through parsing, then a check for all but booleans, and
 * only then the store, so a refused value leaves the old one in place.
 */
#include "cli/SettingsCommands.h"

#include <filesystem>
#include <ostream>

#include "settings/ConfigFile.h"
#include "settings/FileHelpers.h"
#include "settings/Logging.h"
#include "settings/SettingValueChecks.h"
#include "settings/Settings.h"
#include "settings/ValueParsing.h"

namespace tsnx {

tsn::Status GetSettingCommand::execute(tsn::Metrics&) {
  int id;
  std::ostream* value = nullptr;
  // Called only once a name is found, so an unknown name prints no heading. It also sets the
  // stream pointer, which must happen before the value is written.
  auto header = [&] {
    logInfo(3) << "Current value for setting \"" << settingName_ << "\":" << std::endl;
    value = &logInfo(3);
  };
  if (findBoolSetting(settingName_, id)) {
    header();
    *value << (getBoolSetting(id)->value ? "true" : "false") << std::endl;
  } else if (findDoubleSetting(settingName_, id)) {
    header();
    *value << getDoubleSetting(id)->value << std::endl;
  } else if (findIntSetting(settingName_, id)) {
    header();
    *value << getIntSetting(id)->value << std::endl;
  } else if (findStringSetting(settingName_, id)) {
    header();
    *value << getStringSetting(id)->value << std::endl;
  } else {
    return tsn::Status("No setting found with given name \"" + settingName_ + "\"\n");
  }
  return tsn::Status();
}

namespace {

// A refused value is the command's failure; a value that the setting's
// reader limits itself is stored after a warning.
bool passes(const SettingValueCheck& check, tsn::Status& status) {
  if (check.verdict == SettingValueCheck::Verdict::Refuse) {
    status = tsn::Status(check.message);
    return false;
  }
  if (check.verdict == SettingValueCheck::Verdict::Warn) logWarning(2) << check.message << std::endl;
  return true;
}

} // namespace

tsn::Status SetSettingCommand::execute(tsn::Metrics&) {
  tsn::Status refused;
  int id;
  if (findBoolSetting(settingName_, id)) {
    bool parsed;
    // Parsing goes to a local variable, so text that cannot be read never reaches the store.
    if (!tsnio::utils::parseBool(value_, parsed)) {
      return tsn::Status("Unable to interpret given value \"" + value_ + "\" as boolean flag.");
    }
    setBoolSetting(id, parsed);
  } else if (findDoubleSetting(settingName_, id)) {
    double parsed;
    if (!tsnio::utils::parseDouble(value_, parsed)) {
      return tsn::Status("Unable to interpret given value \"" + value_ + "\" as number.");
    }
    // The check gets the setting together with the new value. A warning still lets the value
    // through as given; a refusal returns before the store.
    if (!passes(checkDoubleSettingValue(*getDoubleSetting(id), parsed), refused)) return refused;
    setDoubleSetting(id, parsed);
  } else if (findIntSetting(settingName_, id)) {
    std::int32_t parsed;
    if (!tsnio::utils::parseInt(value_, parsed)) {
      return tsn::Status("Unable to interpret given value \"" + value_ + "\" as number.");
    }
    if (!passes(checkIntSettingValue(*getIntSetting(id), parsed), refused)) return refused;
    setIntSetting(id, parsed);
  } else if (findStringSetting(settingName_, id)) {
    // Strings need no parsing, but they can still be refused by their check.
    if (!passes(checkStringSettingValue(*getStringSetting(id), value_), refused)) return refused;
    setStringSetting(id, value_);
  } else {
    // Reached only when none of the four types knows the name.
    return tsn::Status("No setting found with given name \"" + settingName_ + "\"");
  }
  return tsn::Status();
}

tsn::Status LoadConfigCommand::execute(tsn::Metrics&) {
  logInfo(3) << "Reading config file \"" << path_ << "\"" << std::endl;
  // The loader's status is passed on, so a configuration that fails to load ends the run.
  return loadConfigFile(path_);
}

tsn::Status WriteConfigCommand::execute(tsn::Metrics&) {
  logInfo(3) << "Writing config to file \"" << path_ << "\"." << std::endl;
  // Creates the target directory before the file is written; for a bare file name the parent path
  // passed here is empty.
  tsnio::utils::ensureDirectory(std::filesystem::path(path_).parent_path().string());
  writeConfigFile(path_);
  return tsn::Status();
}

tsn::Status WriteConfigMetadataCommand::execute(tsn::Metrics&) {
  logInfo(3) << "Writing config metadata to file \"" << path_ << "\"." << std::endl;
  writeConfigMetadataFile(path_);
  return tsn::Status();
}

} // namespace tsnx
