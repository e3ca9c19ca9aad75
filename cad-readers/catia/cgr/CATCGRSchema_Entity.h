#pragma once

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_HandledObject.h"

namespace ferrox::internal {

// Root of the tessellation schema: a part's tessellated representations.
class CATCGRSchema_Entity : public ferrox::Base_HandledObject
{
};

using CATCGRSchema_EntityHandle = boost::intrusive_ptr<CATCGRSchema_Entity>;

} // namespace ferrox::internal
