#include "osm/CATRM_OSMContainerReader.h"

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"
#include "osm/CATRM_OSMContainerReadLog.h"

namespace ferrox::internal {

void CATRM_OSMContainerReader::SetFlags(bool light, bool useWhiteList, bool readRelations)
{
    myLight = light;
    myUseWhiteList = useWhiteList;
    myReadRelations = readRelations;
}

void CATRM_OSMContainerReader::Read(std::span<const unsigned char> data, CATBase_Model&, CATSchema_SpecObjectList&,
                                    CATRM_CallBack*)
{
    CATRM_OSMContainerReadLog::Record({myLight, myUseWhiteList, myReadRelations});
    if (data.size() < 3 || data[0] != 'O' || data[1] != 'S' || data[2] != 'M') {
        RaiseInvalidSource("Not a specification container");
    }
    CATBase_Warn("Specification container: objects are not read by this build");
}

} // namespace ferrox::internal
