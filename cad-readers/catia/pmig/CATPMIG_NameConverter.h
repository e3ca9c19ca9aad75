#pragma once

#include <string>

#include "schema/CATPMISchema_Entities.h"

namespace ferrox::internal {

// The display name of a PMI entity: a stored name that starts with one of
// the kind keys of its class (32 characters) and is at least 34 characters
// long shows the kind's readable name followed by the rest of the stored
// name; any other name is shown as stored.
class CATPMIG_NameConverter
{
public:
    static std::string Convert(const CATPMISchema_Entity& entity);
};

} // namespace ferrox::internal
