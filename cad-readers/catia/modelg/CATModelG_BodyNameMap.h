#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "model/CATBase_Models.h"

namespace ferrox::internal {

// Body identifier to the body's name: text owned by the part model's
// feature objects (null for a body without a name). The map owns no
// text; whoever holds it keeps the part model alive.
using CATModelG_BodyNameMap = std::unordered_map<std::uint64_t, const std::string*>;

// Names each valuable body of a part after the feature that produced it,
// through the part's B-rep graph: the "MMAlias" of the feature when it is a
// "HybridBody" or "GSMBiDim", else that of its nearest such owner (owners
// found by tag through the "_FtrList", "ResultIN" and "ResultOUT" attributes
// of the part's feature objects), else, for a feature of secondary type
// "Solid", its type name. An owner chain that comes back to an object
// already met ends without a name. An "MMAlias" holding something other
// than a text gives no alias, with a warning naming the object.
class CATModelG_BodyNameMapBuilder
{
public:
    static CATModelG_BodyNameMap Build(const CATBase_PartModel& part);
};

} // namespace ferrox::internal
