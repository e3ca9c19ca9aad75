/*
 * Keeps the list of shared entities that later records name by position, and bounds how deep
 * records nest. Positions come from the order of the Save calls, so a record that yields no entity
 * still has to be saved as an empty one.
 */
#include "cgr/CATRM_CGRDriverContext.h"

#include <cstdio>
#include <string>

#include "base/CATBase_Warnings.h"
#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

CATRM_CGRDriverContext::~CATRM_CGRDriverContext()
{
    // Released from the last position to the first.
    while (!savedEntities.empty()) {
        savedEntities.pop_back();
    }
}

void CATRM_CGRDriverContext::SaveIndexWithEntity(std::uint32_t, CATCGRSchema_EntityHandle entity)
{
    savedEntities.push_back(std::move(entity));
    // Grows in step with savedEntities, since PasteSavedEntity checks an index against one and
    // uses it on both.
    beingRead.push_back(false);
}

void CATRM_CGRDriverContext::SaveIndexWithoutEntity(std::uint32_t)
{
    savedEntities.emplace_back();
    beingRead.push_back(false);
}

bool CATRM_CGRDriverContext::PasteSavedEntity(std::uint32_t index, CATCGRSchema_EntityHandle& target) const
{
    if (index >= savedEntities.size()) {
        // The target is left as it was here, unlike for an empty position.
        return false;
    }
    if (beingRead[index]) {
        RaiseInvalidSource("Shared tessellation record " + std::to_string(index) +
                           " is referred to while it is being read");
    }
    target = savedEntities[index];
    return true;
}

void CATRM_CGRDriverContext::Enter()
{
    // Raised before the count goes up, so a refused Enter needs no Leave.
    if (depth >= MaxDepth) {
        RaiseInvalidSource("Tessellation records nested deeper than " + std::to_string(MaxDepth) + " levels");
    }
    ++depth;
}

void CATRM_CGRDriverContext::WarnSkippedCodes() const
{
    for (const auto& [code, count] : skippedCodes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", code);
        CATBase_Warn(std::string("Tessellation: record code 0x") + hex + " has no driver; skipped" +
                     (count > 1 ? " (" + std::to_string(count) + " times)" : std::string()));
    }
}

} // namespace ferrox::internal
