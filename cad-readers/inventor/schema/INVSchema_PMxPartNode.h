#pragma once

#include "INVSchema_Entity.h"
#include "INVSchema_GRxMaterial.h"
#include "INVSchema_UCxComponentNode.h"

namespace ferrox::internal {

// The root of the graphics segment: the head of the graphics node tree and
// the part's own material.
class INVSchema_PMxPartNode : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "PMxPartNode";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      if (ComponentNode) {
        ComponentNode->Accept(visitor);
      }
      if (Material) {
        Material->Accept(visitor);
      }
    }
    visitor.VisitLeave(*this);
  }

  boost::intrusive_ptr<INVSchema_UCxComponentNode> ComponentNode;
  boost::intrusive_ptr<INVSchema_GRxMaterial> Material;
};

}  // namespace ferrox::internal
