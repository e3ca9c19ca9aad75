#pragma once

#include <string>

#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// A representation reference ("ReferenceRep"): the archive entry that holds
// a reference's geometry. `representation` is that entry's root entity, a
// tessellation entity (not a document entity), or null when the entry gave
// none.
class DS3DXMLSchema_ReferenceRep : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  std::string name;
  std::string format;
  std::string version;
  const Base_HandledObject* representation = nullptr;
};

}  // namespace ferrox::internal
