#pragma once

#include <cstdint>

#include "INVSchema_Entity.h"
#include "base/INVBase_EntityVisitor.h"

namespace ferrox::internal {

// The 6-byte identity head many records begin with.
class INVSchema_RSeIDed : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "RSeIDed";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  std::uint32_t Id = 0;
  std::uint16_t Value = 0;
};

}  // namespace ferrox::internal
