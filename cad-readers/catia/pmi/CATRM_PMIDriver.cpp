/*
 * Maps a type name to the driver that creates and fills its PMI entity. Find asks the calling
 * thread's innermost override if there is one, and otherwise a table shared by all threads.
 */
#include "pmi/CATRM_PMIDriver.h"

#include <unordered_map>

#include <boost/functional/hash.hpp>


namespace ferrox::internal {

namespace {

// Thread-local, so an override on one thread leaves lookups on the others alone.
thread_local CATRM_PMIDriverTable::ScopedOverride* theOverride = nullptr;

using DriverMap =
    std::unordered_map<std::string, std::unique_ptr<CATRM_PMIBaseDriver>, boost::hash<std::string>>;

template <class Entity>
void Add(DriverMap& map, const char* name)
{
    map.emplace(name, std::make_unique<CATRM_PMIEntityDriver<Entity>>());
}

DriverMap BuildTable()
{
    DriverMap map;
    Add<CATPMISchema_Capture>(map, "CATTPSCapture");
    Add<CATPMISchema_DatumFeatureDft>(map, "DftDatumFeature");
    Add<CATPMISchema_DatumTargetDft>(map, "DftDatumTarget");
    Add<CATPMISchema_Tolerance>(map, "DftGDT");
    Add<CATPMISchema_Roughness>(map, "DftRough");
    Add<CATPMISchema_DatumFeatureDrw>(map, "DrwDatumFeature");
    Add<CATPMISchema_DatumTargetDrw>(map, "DrwDatumTarget");
    Add<CATPMISchema_Dimension>(map, "DrwDimension");
    Add<CATPMISchema_Leader>(map, "DrwLeader");
    Add<CATPMISchema_Text>(map, "DrwText");
    Add<CATPMISchema_View>(map, "View");
    return map;
}

} // namespace

const CATRM_PMIBaseDriver* CATRM_PMIDriverTable::Find(const std::string& typeName)
{
    if (theOverride != nullptr) {
        // The override's answer is final: a null from it does not fall back to the table.
        return theOverride->myLookup(typeName);
    }
    // C++ initialises a local static once even when threads race here; the table keeps ownership
    // of the drivers returned.
    static const DriverMap table = BuildTable();
    const auto found = table.find(typeName);
    return found == table.end() ? nullptr : found->second.get();
}

CATRM_PMIDriverTable::ScopedOverride::ScopedOverride(Lookup lookup)
    : myLookup(std::move(lookup)), myOuter(theOverride)
{
    theOverride = this;
}

CATRM_PMIDriverTable::ScopedOverride::~ScopedOverride()
{
    // Restores the enclosing override, so nested ones must end in reverse order of creation, as
    // scopes do.
    theOverride = myOuter;
}

} // namespace ferrox::internal
