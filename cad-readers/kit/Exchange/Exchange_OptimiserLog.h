#pragma once

namespace ferrox {

// Points the optimiser's info, warning and error channels at a resolver whose
// streams forward each whole line to Base_Logger (info at level 2, warnings
// at 3, errors at 4), without the channels' "ERROR: " and "WARNING: "
// prefixes; other targets resolve as the optimiser resolves them. Called
// once, from Base_Helper::InitStatic.
class Exchange_OptimiserLog {
public:
  static void Install();
};

}  // namespace ferrox
