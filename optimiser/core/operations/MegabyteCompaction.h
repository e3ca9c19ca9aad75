#pragma once
// Compaction to a file-size target: attempts of decimation, atlas sizing and
// baking under a byte budget, each measured through the glTF writer, until
// the result fits (or, early on, is not much too small). The input is
// changed too (split, flattening, material model, flat textures).
#include "base/Metrics.h"
#include "base/Status.h"
#include "operations/MegabyteBudget.h"

namespace tsnx {

class Asset;
class ProgressListener;
class ProgressListenerWrapper;

// megabytes is above 0 (the command checks it); an infinite target copies
// the input.
tsn::Status compactToMegabytes(Asset& input, Asset& output, tsn::Metrics* metrics, ProgressListener* listener,
                               double megabytes);

// One attempt under the state's budgets.
tsn::Status runMegabyteAttempt(MegabyteCompactState& state, Asset& input, Asset& output, bool generateNormal,
                               bool ambientOcclusion, tsn::Metrics* metrics, ProgressListenerWrapper& progress);

} // namespace tsnx
