#pragma once

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_HandledObject.h"

namespace ferrox::internal {

class INVBase_EntityVisitor;

// The base of every entity made from an Inventor record, counted and held
// by boost::intrusive_ptr. Parents own their parts; links between records
// are intrusive pointers filled once the whole section has been read.
class INVSchema_Entity : public Base_HandledObject {
public:
  virtual void Accept(INVBase_EntityVisitor& visitor) const = 0;
};

using INVSchema_EntityPtr = boost::intrusive_ptr<INVSchema_Entity>;

}  // namespace ferrox::internal
