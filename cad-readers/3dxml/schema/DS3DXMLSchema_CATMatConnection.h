#pragma once

#include <string>
#include <vector>

#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// Relates a material to the entities it applies to ("CATMatConnection").
// The material reference is a tessellation-schema entity, null until linked.
class DS3DXMLSchema_CATMatConnection : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  std::string name;
  std::vector<const DS3DXMLSchema_BaseEntity*> connectedEntities;
  const Base_HandledObject* materialReference = nullptr;
};

}  // namespace ferrox::internal
