/*
 * Shows a visitor the two type codes and then the linked attributes from first to last, skipping
 * null links. The codes are members held by value, so they need no null test, and VisitLeave
 * follows even a refused VisitEnter.
 */
#pragma once

#include <vector>

#include "INVSchema_Entity.h"
#include "INVSchema_RSeTypeCode.h"

namespace ferrox::internal {

// A typed list of links to attribute records.
class INVSchema_SMxPrimAttrStack : public INVSchema_Entity {
public:
  static constexpr const char* kClassName = "SMxPrimAttrStack";
  void Accept(INVBase_EntityVisitor& visitor) const override {
    if (visitor.VisitEnter(*this)) {
      ListType.Accept(visitor);
      ElementType.Accept(visitor);
      for (const INVSchema_EntityPtr& attribute : Attributes) {
        if (attribute) {
          attribute->Accept(visitor);
        }
      }
    }
    visitor.VisitLeave(*this);
  }

  INVSchema_RSeTypeCode ListType;
  INVSchema_RSeTypeCode ElementType;
  std::vector<INVSchema_EntityPtr> Attributes;
};

}  // namespace ferrox::internal
