#pragma once

#include <cstdint>

#include "INVSchema_Entity.h"
#include "INVSchema_RSeIDed.h"

namespace ferrox::internal {

// The head of every graphics node: an identity head and one link.
class INVSchema_SMxSceneNode : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxSceneNode";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (Identity) {
        Identity->Accept(visitor);
      }
      if (Reference) {
        Reference->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_RSeIDed> Identity;
  std::uint32_t Value1 = 0;
  INVSchema_EntityPtr Reference;
  std::uint8_t Value2 = 0;
};

}  // namespace ferrox::internal
