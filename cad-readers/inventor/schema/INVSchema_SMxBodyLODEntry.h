#pragma once

#include <array>
#include <cstdint>

#include "INVSchema_Entity.h"
#include "INVSchema_SMxBodyLODSpec.h"

namespace ferrox::internal {

// One level of detail of a body display list: its settings record and five
// bytes, the fifth stored from release 2023 on.
class INVSchema_SMxBodyLODEntry : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxBodyLODEntry";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (Spec) {
        Spec->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_SMxBodyLODSpec> Spec;
  std::array<std::uint8_t, 5> Bytes{};
};

}  // namespace ferrox::internal
