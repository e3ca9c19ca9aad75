#pragma once

#include <string>

#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// One representation image: its name and format.
class DS3DXMLSchema_CATRepresentationImage : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    visitor.VisitEnter(*this);
    visitor.VisitLeave(*this);
  }

  std::string name;
  std::string format;
};

}  // namespace ferrox::internal
