#include "decimation/EdgeCollapseRun.h"

namespace tsn {

template void runEdgeCollapse<6>(Status&, DecimationContext&, SimplificationProgressUpdate*, Metrics*);

} // namespace tsn
