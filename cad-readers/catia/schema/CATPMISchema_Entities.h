#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_HandledObject.h"

namespace ferrox::internal {

// The PMI schema's classes a part model's PMI storage holds.
class CATPMISchema_Entity : public ferrox::Base_HandledObject
{
public:
    std::int32_t tag = 0;
};

class CATPMISchema_View : public ferrox::Base_HandledObject
{
};

class CATPMISchema_Capture : public ferrox::Base_HandledObject
{
};

} // namespace ferrox::internal
