#pragma once

#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// The root of a model file ("Model_3dxml"): the entities of its children.
class DS3DXMLSchema_Model3DXML : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    DS3DXMLSchema_Visit(*this, visitor, [&] {
      for (const Handle& child : children) child->Accept(visitor);
    });
  }

  Children children;
};

}  // namespace ferrox::internal
