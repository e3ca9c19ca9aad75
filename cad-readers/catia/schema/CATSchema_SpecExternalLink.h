#pragma once

#include <cstdint>

#include "schema/CATSchema_SpecObject.h"

namespace ferrox::internal {

class CATSchema_SymbolProperty;

// A link to an object of another file: the object's local number there and
// the symbol property naming the file (not owned; null when the link number
// names no symbol property of the document). The link number is kept for
// diagnostics of links that name no symbol property.
class CATSchema_SpecExternalLink : public CATSchema_SpecLink
{
public:
    std::int32_t localNumber = 0;
    std::int32_t linkNumber = 0;
    const CATSchema_SymbolProperty* symbolProperty = nullptr;
};

} // namespace ferrox::internal
