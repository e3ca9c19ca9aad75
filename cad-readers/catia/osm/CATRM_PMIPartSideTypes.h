#pragma once

#include <vector>

namespace ferrox::internal {

// The part-side 3D annotation set types that pair with drawing-side
// annotations, by pairing slot in pairing order. Each slot names one type,
// except the semantic geometric tolerances: the set types them one per
// characteristic, so that slot holds fourteen types, in the order of the
// characteristic codes 1 to 14. The container reader keeps these objects'
// bodies where its white list applies, and the PMI parser pairs over them.
class CATRM_PMIPartSideTypes
{
public:
    static const std::vector<std::vector<const char*>>& Slots();
};

} // namespace ferrox::internal
