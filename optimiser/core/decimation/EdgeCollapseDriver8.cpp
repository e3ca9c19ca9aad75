#include "decimation/EdgeCollapseRun.h"

namespace tsn {

template void runEdgeCollapse<8>(Status&, DecimationContext&, SimplificationProgressUpdate*, Metrics*);

} // namespace tsn
