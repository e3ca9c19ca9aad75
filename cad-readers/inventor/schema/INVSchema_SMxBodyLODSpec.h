#pragma once

#include <cstdint>

#include "INVSchema_Entity.h"
#include "base/INVBase_EntityVisitor.h"

namespace ferrox::internal {

// How one of a body's levels of detail is set: two doubles and a u32.
class INVSchema_SMxBodyLODSpec : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxBodyLODSpec";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  double Value1 = 0.0;
  double Value2 = 0.0;
  std::uint32_t Value3 = 0;
};

}  // namespace ferrox::internal
