#pragma once

#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

// A link to a specification object of the same file (not owned).
class CATSchema_SpecObjectLink : public CATSchema_SpecLink
{
public:
    CATSchema_SpecObject* object = nullptr;
};

} // namespace ferrox::internal
