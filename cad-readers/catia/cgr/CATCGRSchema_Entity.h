#pragma once

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_HandledObject.h"

namespace ferrox::internal {

class CATBase_CGREntityVisitor;

// Root of the tessellation schema: a part's tessellated representations.
// Accept calls the visitor's enter operation of the entity's own class and,
// when that returns true, Accept on each child that is not null, then the
// leave operation in every case.
class CATCGRSchema_Entity : public ferrox::Base_HandledObject
{
public:
    virtual void Accept(CATBase_CGREntityVisitor& visitor) const = 0;
};

using CATCGRSchema_EntityHandle = boost::intrusive_ptr<CATCGRSchema_Entity>;

} // namespace ferrox::internal
