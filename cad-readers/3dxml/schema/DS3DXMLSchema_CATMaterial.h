#pragma once

#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// A material ("CATMaterial"): the entities of its children.
class DS3DXMLSchema_CATMaterial : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    DS3DXMLSchema_Visit(*this, visitor, [&] {
      for (const Handle& child : children) child->Accept(visitor);
    });
  }

  Children children;
};

}  // namespace ferrox::internal
