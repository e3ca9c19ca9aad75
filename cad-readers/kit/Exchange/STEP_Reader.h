#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Reader.h"
#include "kit/Exchange/STEP_ReaderParameters.h"

namespace ferrox {

// Reads STEP files (".stp", ".step") with their product structure, names,
// colours and placements into B-rep representations, in millimetres. The
// reading is the STEP module's (libFerroxSTEP.so beside libFerroxCore.so,
// loaded on the first read).
class FERROX_EXPORT STEP_Reader : public Base_Reader {
public:
  STEP_Reader();
  explicit STEP_Reader(const STEP_ReaderParameters& parameters);
};

}  // namespace ferrox
