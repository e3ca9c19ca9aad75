#pragma once

#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// A model file's "DefaultView": its view properties, in document order.
class DS3DXMLSchema_DefaultView : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    DS3DXMLSchema_Visit(*this, visitor, [&] {
      for (const Handle& child : children) child->Accept(visitor);
    });
  }

  Children children;
};

}  // namespace ferrox::internal
