#pragma once

#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// A material reference ("CATMaterialRef"): its document entities. Its
// tessellation-schema children (the material reference proper) are read
// with the tessellation entities.
class DS3DXMLSchema_CATMaterialRef : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    DS3DXMLSchema_Visit(*this, visitor, [&] {
      for (const Handle& child : children) child->Accept(visitor);
    });
  }

  Children children;
};

}  // namespace ferrox::internal
