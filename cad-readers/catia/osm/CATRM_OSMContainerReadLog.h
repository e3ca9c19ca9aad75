#pragma once

#include <vector>

namespace ferrox::internal {

// Specification containers read on the calling thread while a log is
// open there: the flags each was read with, in the order read (the part and
// product parses choose them by container, release and what was read
// before). The tests and diagnostics read them here; parses on other threads
// do not reach the log.
class CATRM_OSMContainerReadLog
{
public:
    struct Entry
    {
        bool light = false;
        bool useWhiteList = false;
        bool readRelations = false;
        bool operator==(const Entry&) const = default;
    };

    CATRM_OSMContainerReadLog();
    ~CATRM_OSMContainerReadLog();
    CATRM_OSMContainerReadLog(const CATRM_OSMContainerReadLog&) = delete;
    CATRM_OSMContainerReadLog& operator=(const CATRM_OSMContainerReadLog&) = delete;

    const std::vector<Entry>& Entries() const { return myEntries; }

    // Notes a read in the innermost log open on the calling thread, if any.
    static void Record(const Entry& entry);

private:
    std::vector<Entry> myEntries;
    CATRM_OSMContainerReadLog* myOuter;
};

} // namespace ferrox::internal
