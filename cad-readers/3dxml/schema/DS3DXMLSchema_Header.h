#pragma once

#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// A model file's "Header"; it serves only the schema-version test.
class DS3DXMLSchema_Header : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }
};

}  // namespace ferrox::internal
