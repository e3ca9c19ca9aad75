#pragma once
// One decimation run from start to end on a filled context, for the
// attribute set of dimension D (3, 5, 6 or 8).
#include "decimation/Decimate.h"

namespace tsn {

template <int D>
void runEdgeCollapse(Status& status, DecimationContext& context, SimplificationProgressUpdate* progress,
                     Metrics* metrics);

} // namespace tsn
