#pragma once

namespace ferrox {

// Points the optimiser's info, warning and error channels at a resolver whose
// streams forward each whole line to Base_Logger (info at level 2, warnings
// at 3, errors at 4), without the channels' "ERROR: " and "WARNING: "
// prefixes; other targets resolve as the optimiser resolves them, so that
// the optimiser's format code never writes to the caller's standard output.
// Called once, when the mesh format module is first asked for its table.
class Exchange_OptimiserLog {
public:
  static void Install();
};

}  // namespace ferrox
