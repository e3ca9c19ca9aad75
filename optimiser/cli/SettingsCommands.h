#pragma once
// Commands that read and change the settings store while the pipeline runs.
// A name is looked up as bool, real, integer and string, in that order. None
// of them touches the asset stack, and all run on any top asset.

#include "cli/Command.h"

namespace tsnx {

class GetSettingCommand : public KELDCommand {
public:
  explicit GetSettingCommand(std::string settingName) : settingName_(std::move(settingName)) {}
  std::string name() const override { return "getSetting"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string settingName_;
};

class SetSettingCommand : public KELDCommand {
public:
  SetSettingCommand(std::string settingName, std::string value)
      : settingName_(std::move(settingName)), value_(std::move(value)) {}
  std::string name() const override { return "setSetting"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string settingName_;
  std::string value_;
};

class LoadConfigCommand : public KELDCommand {
public:
  explicit LoadConfigCommand(std::string path) : path_(std::move(path)) {}
  std::string name() const override { return "loadConfig"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string path_;
};

class WriteConfigCommand : public KELDCommand {
public:
  explicit WriteConfigCommand(std::string path) : path_(std::move(path)) {}
  std::string name() const override { return "writeConfig"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string path_;
};

class WriteConfigMetadataCommand : public KELDCommand {
public:
  explicit WriteConfigMetadataCommand(std::string path) : path_(std::move(path)) {}
  std::string name() const override { return "writeConfigMetadata"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string path_;
};

} // namespace tsnx
