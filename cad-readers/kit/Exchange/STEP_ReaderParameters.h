#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_ReaderParameters.h"

namespace ferrox {

// STEP reading settings. PreferredBRepRepresentationType 1 (the default):
// of a product's shape representations, the advanced B-rep is taken.
class FERROX_EXPORT STEP_ReaderParameters : public Base_ReaderParameters {
public:
  STEP_ReaderParameters() = default;

  int PreferredBRepRepresentationType() const noexcept { return myPreferredType; }
  void SetPreferredBRepRepresentationType(int type) noexcept { myPreferredType = type; }

private:
  int myPreferredType = 1;
};

}  // namespace ferrox
