/*
 * Instantiates the edge-collapse run and its driver for positions with texture coordinates.
 */
#include "decimation/EdgeCollapseRun.h"

namespace tsn {

template void runEdgeCollapse<5>(Status&, DecimationContext&, SimplificationProgressUpdate*, Metrics*);
template class edge_collapse_run::EdgeCollapseRun<5>;

} // namespace tsn
