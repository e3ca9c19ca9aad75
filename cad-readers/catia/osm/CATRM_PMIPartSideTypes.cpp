/*
 * Holds one constant table of type names, built on the first call and handed out by reference. The
 * position of a slot carries meaning, as does the order within the slot of fourteen, so entries
 * cannot be moved freely. The names are string literals, which lets the white list keep views of
 * them without copying.
 */
#include "osm/CATRM_PMIPartSideTypes.h"

namespace ferrox::internal {

const std::vector<std::vector<const char*>>& CATRM_PMIPartSideTypes::Slots()
{
    // Built once, on first use; C++ makes the initialisation thread-safe.
    static const std::vector<std::vector<const char*>> slots = {
        {"CATTPSView"},
        {"CATTPSDimension"},
        {"CATTPSNonSemanticDimension"},
        {"CATTPSBasicDim"},
        {"CATTPSCoordDim"},
        {"CATTPSStraightness", "CATTPSFlatness", "CATTPSCircularity", "CATTPSCylindricity", "CATTPSLineProfile",
         "CATTPSSurfaceProfile", "CATTPSAngularity", "CATTPSPerpendicularity", "CATTPSParallelism",
         "CATTPSPosition", "CATTPSConcentricity", "CATTPSSymmetry", "CATTPSCircularRunout", "CATTPSTotalRunout"},
        {"CATTPSNonSemanticGDT"},
        {"CATTPSDatum"},
        {"CATTPSDatumSystem"},
        {"CATTPSTarget"},
        {"CATTPSRoughness"},
        {"CATTPSText"},
        {"CATTPSCapture"},
    };
    return slots;
}

} // namespace ferrox::internal
