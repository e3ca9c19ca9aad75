#pragma once

#include <cstdint>

#include "INVSchema_Entity.h"
#include "base/INVBase_EntityVisitor.h"

namespace ferrox::internal {

// A display attribute of one code, held inside colour-material attributes.
class INVSchema_PMxPrimitiveAttr : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "PMxPrimitiveAttr";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  std::uint32_t Code = 0;
};

}  // namespace ferrox::internal
