#pragma once

#include <cstdint>

#include "INVSchema_Entity.h"
#include "INVSchema_SMxColorMaterialPrimAttr.h"

namespace ferrox::internal {

// A colour-style attribute: a colour-material attribute, one link (not
// visited) and a flag.
class INVSchema_PMxColorStylePrimAttr : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "PMxColorStylePrimAttr";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (ColorMaterial) {
        ColorMaterial->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_SMxColorMaterialPrimAttr> ColorMaterial;
  INVSchema_EntityPtr Reference;
  std::uint8_t Flag = 0;
};

}  // namespace ferrox::internal
