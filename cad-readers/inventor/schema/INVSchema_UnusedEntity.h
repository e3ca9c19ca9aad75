#pragma once

#include "INVSchema_Entity.h"
#include "base/INVBase_EntityVisitor.h"

namespace ferrox::internal {

// The classes of the visitor slots that no record of this reader fills.
template <int Slot>
class INVSchema_UnusedEntity : public INVSchema_Entity {
public:
  void Accept(INVBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }
};

}  // namespace ferrox::internal
