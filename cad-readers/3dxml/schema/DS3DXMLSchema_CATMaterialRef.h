#pragma once

#include <vector>

#include "cgr/CATBase_CGREntityVisitor.h"
#include "cgr/CATCGRSchema_Entity.h"
#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// A material reference ("CATMaterialRef"): the tessellation-schema entities
// among its child elements (the named material reference that surface
// attributes and domain instances link to) and its document entities.
class DS3DXMLSchema_CATMaterialRef : public DS3DXMLSchema_BaseEntity {
public:
  // Enter; the tessellation children, to a visitor that is also a
  // tessellation visitor; the document children; leave.
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    DS3DXMLSchema_Visit(*this, visitor, [&] {
      if (auto* cgr = dynamic_cast<CATBase_CGREntityVisitor*>(&visitor)) {
        for (const CATCGRSchema_EntityHandle& child : cgrChildren) child->Accept(*cgr);
      }
      for (const Handle& child : children) child->Accept(visitor);
    });
  }

  std::vector<CATCGRSchema_EntityHandle> cgrChildren;
  Children children;
};

}  // namespace ferrox::internal
