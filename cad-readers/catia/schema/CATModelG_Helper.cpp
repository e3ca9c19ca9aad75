/*
 * Gets a link's target through dynamic_cast, which turns null into null, so one check covers both
 * cases.
 */
#include "schema/CATModelG_Helper.h"

#include "schema/CATSchema_SpecObjectLink.h"

namespace ferrox::internal {

CATSchema_SpecObject* CATModelG_Helper::GetSpecObjectFromLink(const CATSchema_SpecLink* link)
{
    const auto* objectLink = dynamic_cast<const CATSchema_SpecObjectLink*>(link);
    return objectLink != nullptr ? objectLink->object : nullptr;
}

} // namespace ferrox::internal
