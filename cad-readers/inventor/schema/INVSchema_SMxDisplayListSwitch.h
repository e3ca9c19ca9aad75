#pragma once

#include "INVSchema_Entity.h"
#include "INVSchema_SMxDisplayList.h"

namespace ferrox::internal {

// The switch below a level of detail: one display list.
class INVSchema_SMxDisplayListSwitch : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxDisplayListSwitch";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (DisplayList) {
        DisplayList->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_SMxDisplayList> DisplayList;
};

}  // namespace ferrox::internal
