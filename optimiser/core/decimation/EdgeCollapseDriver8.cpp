/*
 * Instantiates the edge-collapse run and its driver for texture coordinates and normals together.
 */
#include "decimation/EdgeCollapseRun.h"

namespace tsn {

template void runEdgeCollapse<8>(Status&, DecimationContext&, SimplificationProgressUpdate*, Metrics*);
template class edge_collapse_run::EdgeCollapseRun<8>;

} // namespace tsn
