#pragma once

#include <string>

#include "schema/DS3DXMLSchema_BaseEntity.h"
#include "schema/DS3DXMLSchema_MaterialDomain.h"

namespace ferrox::internal {

// Attaches a material domain to a material reference (a tessellation-schema
// entity, null until linked).
class DS3DXMLSchema_MaterialDomainInstance : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  std::string name;
  const Base_HandledObject* aggregatedBy = nullptr;
  const DS3DXMLSchema_MaterialDomain* instanceOf = nullptr;
};

}  // namespace ferrox::internal
