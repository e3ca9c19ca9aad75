#pragma once
// Stands in for a command whose operation this build does not contain: it is
// created with its option's values like the real command, runs on any asset
// and fails with code 3 naming the option.

#include "cli/Command.h"

namespace tsnx {

class StandInCommand : public KELDCommand {
public:
  explicit StandInCommand(std::string optionName);

  std::string name() const override { return optionName_; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string optionName_;
};

} // namespace tsnx
