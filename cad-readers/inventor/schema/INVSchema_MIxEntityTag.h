#pragma once

#include <cstdint>

#include "INVSchema_Entity.h"
#include "base/INVBase_EntityVisitor.h"

namespace ferrox::internal {

// A link to another record of the section and a 32-bit tag.
class INVSchema_MIxEntityTag : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "MIxEntityTag";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this) && Target) {
      Target->Accept(visitor);
    }
    visitor.VisitLeave(*this);
  }

  INVSchema_EntityPtr Target;
  std::uint32_t Tag = 0;
};

}  // namespace ferrox::internal
