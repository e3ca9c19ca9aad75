#pragma once
// The QA report command: compares the top asset with the asset directly
// below it on the stack and writes the figures to a JSON file.
#include <string>

#include "cli/Command.h"

namespace tsnx {

class QAReportCommand : public KELDCommand {
public:
  explicit QAReportCommand(std::string path) : path_(std::move(path)) {}
  std::string name() const override { return "qa_report"; }
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string path_;
};

} // namespace tsnx
