/*
 * Instantiates the edge-collapse run and its driver for positions with normals.
 */
#include "decimation/EdgeCollapseRun.h"

namespace tsn {

template void runEdgeCollapse<6>(Status&, DecimationContext&, SimplificationProgressUpdate*, Metrics*);
template class edge_collapse_run::EdgeCollapseRun<6>;

} // namespace tsn
