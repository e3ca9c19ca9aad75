#pragma once

namespace ferrox::internal {

class CATSchema_SpecLink;
class CATSchema_SpecObject;

class CATModelG_Helper
{
public:
    // The target of an object link; null for any other link and for null.
    static CATSchema_SpecObject* GetSpecObjectFromLink(const CATSchema_SpecLink* link);
};

} // namespace ferrox::internal
