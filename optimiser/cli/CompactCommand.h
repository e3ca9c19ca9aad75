#pragma once
// The compact command (-c): builds a compacted copy of the top asset (to a
// vertex/face target or to a file size in megabytes) and pushes it on top of
// the stack, the source staying below it.

#include "cli/Command.h"

#include <string>

namespace tsnx {

// True for a text ending in "mb" that is neither "default", empty, nor
// starts with "f:" or "v:"; number gets the text without the last two
// characters. Expects a lower-cased text.
bool parseMegabyteTarget(const std::string& text, std::string& number);

struct CompactTarget {
  bool megabytes = false;
  double value = 0.0;
  int kind = 0; // for vertex/face targets, as parseDecimationTarget gives it
};

// Reads a compact parameter ("default" takes decimation:defaultTarget).
// Megabyte targets must be numbers above 0 (NaN fails; infinity passes);
// vertex/face targets must not be negative or NaN. A failure comes back as
// the status; a vertex/face text that does not parse throws.
tsn::Status parseCompactTarget(const std::string& parameter, CompactTarget& target);

class MakeCompactCMD : public KELDCommand {
public:
  explicit MakeCompactCMD(std::string parameter) : parameter_(std::move(parameter)) {}
  std::string name() const override { return "compact"; }
  // Non-triangular meshes are triangulated by the command itself.
  bool isCompatible(const Asset&, std::string&) const override { return true; }
  tsn::Status execute(tsn::Metrics& metrics) override;
  // A compaction decimates.
  std::uint64_t bytesPerTriangle() const override;

private:
  std::string parameter_;
};

} // namespace tsnx
