/*
 * Joins a reference to one of its representations through two links; a visit passes on to the
 * representation reference, never to the aggregating one.
 */
#pragma once

#include <string>

#include "schema/DS3DXMLSchema_BaseEntity.h"
#include "schema/DS3DXMLSchema_Reference3D.h"
#include "schema/DS3DXMLSchema_ReferenceRep.h"

namespace ferrox::internal {

// A representation attached to a reference ("InstanceRep").
class DS3DXMLSchema_InstanceRep : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    DS3DXMLSchema_Visit(*this, visitor, [&] {
      if (instanceOf) instanceOf->Accept(visitor);
    });
  }

  std::string name;
  // Neither link holds a count, so something else must own both.
  const DS3DXMLSchema_Reference3D* aggregatedBy = nullptr;
  const DS3DXMLSchema_ReferenceRep* instanceOf = nullptr;
};

}  // namespace ferrox::internal
