#pragma once

#include <cstdint>

#include "base/INVBase_EntityVisitor.h"

namespace ferrox::internal {

// A stored type code held by value inside typed lists.
class INVSchema_RSeTypeCode {
public:
  void Accept(INVBase_EntityVisitor& visitor) const {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  std::uint32_t TypeCode = 0xFFFFFFFFu;
};

}  // namespace ferrox::internal
