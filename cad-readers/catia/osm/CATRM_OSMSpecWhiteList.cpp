#include "osm/CATRM_OSMSpecWhiteList.h"

#include <string_view>
#include <unordered_set>

namespace ferrox::internal {

namespace {

const std::unordered_set<std::string_view>& Names()
{
    // Built once, on first use; C++ makes the initialisation thread-safe.
    static const std::unordered_set<std::string_view> names = {
        // Annotations that the PMI drivers fill.
        "CATTPSCapture", "DftDatumFeature", "DftDatumTarget", "DftGDT", "DftRough", "DrwDatumFeature",
        "DrwDatumTarget", "DrwDimension", "DrwLeader", "DrwText", "View",
        // Objects whose links those drivers follow.
        "AnnIndicatorsRow", "DrwDressUp", "CATDrwDimensionEarly", "CATDrwDimLinesEarly", "CATDrwDimValueEarly",
        // Part-side annotations paired with the drawing's.
        "CATTPSView", "CATTPSDimension", "CATTPSBasicDim", "CATTPSDatum", "CATTPSTarget", "CATTPSRoughness",
        "CATTPSText",
    };
    return names;
}

} // namespace

bool CATRM_OSMSpecWhiteList::IsToSkip(const CATSchema_SpecObject& object)
{
    return object.typeName.empty() || Names().count(object.typeName) == 0;
}

} // namespace ferrox::internal
