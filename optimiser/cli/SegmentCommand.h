#pragma once
// The segment command: a named command that no option creates. Running it
// only reports that segmentation on its own is not available from the
// command line; charts are computed as part of unwrapping (-u).

#include "cli/Command.h"

namespace tsnx {

class SegmentCMD : public KELDCommand {
public:
  std::string name() const override { return "segment"; }
  // Prints "Segment command is not implemented." on the error channel and
  // succeeds, leaving the stack as it is.
  tsn::Status execute(tsn::Metrics& metrics) override;
};

} // namespace tsnx
