#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferrox::internal {

// The reader's warnings: what it skipped and why. Each goes to the kit logger
// at the warning level; while a collector is open on the calling thread it
// also keeps the texts, in order (the parse's diagnostics and the tests read
// them). Parses on other threads do not reach it.
void CATBase_Warn(std::string_view text);

// A note on the reader's own workings that loses nothing of the model (a
// record it has no use for): collected as a warning is, but logged at the
// debug level, so that a program's user sees it only when asking for the
// reader's details.
void CATBase_Note(std::string_view text);

class CATBase_WarningCollector
{
public:
    CATBase_WarningCollector();
    ~CATBase_WarningCollector();
    CATBase_WarningCollector(const CATBase_WarningCollector&) = delete;
    CATBase_WarningCollector& operator=(const CATBase_WarningCollector&) = delete;

    const std::vector<std::string>& Warnings() const { return myWarnings; }

private:
    friend void CATBase_Warn(std::string_view text);
    friend void CATBase_Note(std::string_view text);

// A note on the reader's own workings that loses nothing of the model (a
// record it has no use for): collected as a warning is, but logged at the
// debug level, so that a program's user sees it only when asking for the
// reader's details.
void CATBase_Note(std::string_view text);
    std::vector<std::string> myWarnings;
    CATBase_WarningCollector* myOuter;
};

} // namespace ferrox::internal
