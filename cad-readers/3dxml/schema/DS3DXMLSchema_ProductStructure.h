#pragma once

#include "schema/DS3DXMLSchema_BaseEntity.h"
#include "schema/DS3DXMLSchema_Reference3D.h"

namespace ferrox::internal {

// The assembly graph of a model file ("ProductStructure"): its references,
// instances and representations, and the top reference (a link, resolved
// after the whole archive is read).
class DS3DXMLSchema_ProductStructure : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    DS3DXMLSchema_Visit(*this, visitor, [&] {
      for (const Handle& child : children) child->Accept(visitor);
    });
  }

  const DS3DXMLSchema_Reference3D* root = nullptr;
  Children children;
};

}  // namespace ferrox::internal
