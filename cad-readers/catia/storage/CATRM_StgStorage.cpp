/*
 * Walks and searches one storage's children, which it owns. The walk goes depth first in child
 * order through Accept, and the leave call is made even when the children were declined. The
 * lookups compare direct children by exact name, and GetStream turns a null from FindStream into
 * an error.
 */
#include "storage/CATRM_StgStorage.h"

#include <string>

#include "base/CATRM_InvalidSource.h"
#include "storage/CATRM_StgObjectVisitor.h"
#include "storage/CATRM_StgStream.h"

namespace ferrox::internal {

void CATRM_StgStorage::Accept(CATRM_StgObjectVisitor& visitor) const
{
    if (visitor.EnterStorage(*this)) {
        for (const auto& child : myChildren) {
            child->Accept(visitor);
        }
    }
    visitor.LeaveStorage(*this);
}

const CATRM_StgStream* CATRM_StgStorage::FindStream(std::string_view name) const
{
    for (const auto& child : myChildren) {
        if (child->Name() == name) {
            // The search ends at the first match even when the cast gives null, so a later stream
            // of that name stays hidden behind a storage.
            return dynamic_cast<const CATRM_StgStream*>(child.get());
        }
    }
    return nullptr;
}

const CATRM_StgStream& CATRM_StgStorage::GetStream(std::string_view name) const
{
    const CATRM_StgStream* stream = FindStream(name);
    if (stream == nullptr) {
        RaiseInvalidSource("Missing stream " + std::string(name) + " in storage " + Name());
    }
    return *stream;
}

const CATRM_StgStorage* CATRM_StgStorage::FindStorage(std::string_view name) const
{
    for (const auto& child : myChildren) {
        if (child->Name() == name) {
            return dynamic_cast<const CATRM_StgStorage*>(child.get());
        }
    }
    return nullptr;
}

} // namespace ferrox::internal
