#include "osm/CATRM_OSMSpecWhiteList.h"

#include <string_view>
#include <unordered_set>

#include "osm/CATRM_PMIPartSideTypes.h"

namespace ferrox::internal {

namespace {

std::unordered_set<std::string_view> MakeNames()
{
    std::unordered_set<std::string_view> names = {
        // Annotations that the PMI drivers fill.
        "CATTPSCapture", "DftDatumFeature", "DftDatumTarget", "DftGDT", "DftRough", "DrwDatumFeature",
        "DrwDatumTarget", "DrwDimension", "DrwLeader", "DrwText", "View",
        // Objects whose links those drivers follow.
        "AnnIndicatorsRow", "DrwDressUp", "CATDrwDimensionEarly", "CATDrwDimLinesEarly", "CATDrwDimValueEarly",
    };
    // Part-side annotations paired with the drawing's.
    for (const auto& slot : CATRM_PMIPartSideTypes::Slots()) {
        names.insert(slot.begin(), slot.end());
    }
    return names;
}

const std::unordered_set<std::string_view>& Names()
{
    // Built once, on first use; C++ makes the initialisation thread-safe.
    static const std::unordered_set<std::string_view> names = MakeNames();
    return names;
}

} // namespace

bool CATRM_OSMSpecWhiteList::IsToSkip(const CATSchema_SpecObject& object)
{
    return object.typeName.empty() || Names().count(object.typeName) == 0;
}

} // namespace ferrox::internal
