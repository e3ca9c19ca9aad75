#pragma once
// The information-report commands: print_info writes the top asset's report
// on the info stream between two marker lines, write_info writes it to a file.
#include <string>

#include "cli/Command.h"

namespace tsnx {

class PrintInfoCommand : public KELDCommand {
public:
  std::string name() const override { return "printInfo"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;
};

class WriteInfoCommand : public KELDCommand {
public:
  explicit WriteInfoCommand(std::string path) : path_(std::move(path)) {}
  std::string name() const override { return "writeInfo"; }
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string path_;
};

} // namespace tsnx
