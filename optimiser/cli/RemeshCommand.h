#pragma once
// The remesh command (-r): replaces the meshes of the top asset by
// field-aligned remeshed ones to a target "[v:|f:]<number>[%]".

#include "cli/Command.h"

#include <string>

namespace tsnx {

// Splits a target text into its kind (0 vertex count, 1 face count, 2 vertex
// percentage, 3 face percentage) and the number text, unconverted.
void parseRemeshTarget(const std::string& text, int& kind, std::string& number);

class RemeshCMD : public KELDCommand {
public:
  explicit RemeshCMD(std::string target) : target_(std::move(target)) {}
  std::string name() const override { return "remesh"; }
  // A number text that does not convert throws boost::bad_lexical_cast,
  // which the run loop reports.
  tsn::Status execute(tsn::Metrics& metrics) override;

private:
  std::string target_;
};

} // namespace tsnx
