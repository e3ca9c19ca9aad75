/*
 * Each log links to the one that was open before it on the same thread, so nested logs must close
 * in reverse order of opening.
 */
#include "osm/CATRM_OSMContainerReadLog.h"

namespace ferrox::internal {

namespace {
thread_local CATRM_OSMContainerReadLog* theLog = nullptr;
} // namespace

CATRM_OSMContainerReadLog::CATRM_OSMContainerReadLog() : myOuter(theLog)
{
    theLog = this;
}

CATRM_OSMContainerReadLog::~CATRM_OSMContainerReadLog()
{
    theLog = myOuter;
}

void CATRM_OSMContainerReadLog::Record(const Entry& entry)
{
    if (theLog != nullptr) {
        theLog->myEntries.push_back(entry);
    }
}

} // namespace ferrox::internal
