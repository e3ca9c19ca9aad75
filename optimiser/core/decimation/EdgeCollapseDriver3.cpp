/*
 * Instantiates the edge-collapse run and its driver for positions alone.
 */
#include "decimation/EdgeCollapseRun.h"

namespace tsn {

template void runEdgeCollapse<3>(Status&, DecimationContext&, SimplificationProgressUpdate*, Metrics*);
template class edge_collapse_run::EdgeCollapseRun<3>;

} // namespace tsn
