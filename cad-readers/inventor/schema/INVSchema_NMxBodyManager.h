#pragma once

#include <cstdint>
#include <optional>

#include "INVSchema_Entity.h"
#include "INVSchema_NMxBodyManagerStaticComponent.h"
#include "INVSchema_RSeIDed.h"

namespace ferrox::internal {

// The root of the result segment: an identity head, a number or flag by
// release, and the static component.
class INVSchema_NMxBodyManager : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "NMxBodyManager";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (Identity) {
        Identity->Accept(visitor);
      }
      if (StaticComponent) {
        StaticComponent->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_RSeIDed> Identity;
  std::optional<std::uint32_t> Number;
  std::optional<std::uint8_t> Flag;
  std::optional<std::uint8_t> SecondFlag;
  boost::intrusive_ptr<INVSchema_NMxBodyManagerStaticComponent> StaticComponent;
};

}  // namespace ferrox::internal
