#pragma once

#include <cstdint>

#include "INVSchema_Entity.h"
#include "INVSchema_RSeIDed.h"

namespace ferrox::internal {

// The head item of a display list: an identity head and three links, of
// which the third is kept but not visited.
class INVSchema_SMxDisplayListItem : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxDisplayListItem";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (Identity) {
        Identity->Accept(visitor);
      }
      if (FirstReference) {
        FirstReference->Accept(visitor);
      }
      if (SecondReference) {
        SecondReference->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_RSeIDed> Identity;
  std::uint32_t Value1 = 0;
  INVSchema_EntityPtr FirstReference;
  INVSchema_EntityPtr SecondReference;
  INVSchema_EntityPtr ThirdReference;
  std::uint32_t Value2 = 0;
};

}  // namespace ferrox::internal
