#pragma once

#include <string>

#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// A part or sub-assembly definition ("Reference3D").
class DS3DXMLSchema_Reference3D : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  std::string name;
};

}  // namespace ferrox::internal
