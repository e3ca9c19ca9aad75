#include "decimation/EdgeCollapseRun.h"

namespace tsn {

template void runEdgeCollapse<3>(Status&, DecimationContext&, SimplificationProgressUpdate*, Metrics*);

} // namespace tsn
