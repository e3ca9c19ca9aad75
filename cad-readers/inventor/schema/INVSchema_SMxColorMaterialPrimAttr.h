#pragma once

#include "INVSchema_Entity.h"
#include "INVSchema_GRxColor.h"
#include "INVSchema_GRxMaterial.h"
#include "INVSchema_PMxPrimitiveAttr.h"

namespace ferrox::internal {

// A colour-material attribute: a primitive attribute, a colour and the
// material that bodies and faces drawn below it get.
class INVSchema_SMxColorMaterialPrimAttr : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxColorMaterialPrimAttr";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (PrimitiveAttr) {
        PrimitiveAttr->Accept(visitor);
      }
      if (Color) {
        Color->Accept(visitor);
      }
      if (Material) {
        Material->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_PMxPrimitiveAttr> PrimitiveAttr;
  boost::intrusive_ptr<INVSchema_GRxColor> Color;
  boost::intrusive_ptr<INVSchema_GRxMaterial> Material;
};

}  // namespace ferrox::internal
