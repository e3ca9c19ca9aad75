#include "decimation/EdgeCollapseRun.h"

namespace tsn {

template void runEdgeCollapse<5>(Status&, DecimationContext&, SimplificationProgressUpdate*, Metrics*);

} // namespace tsn
