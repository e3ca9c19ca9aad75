#pragma once

#include <vector>

#include <Standard_Transient.hxx>

#include "ACISBase_Entity.h"
#include "ACISBase_Header.h"

namespace ferrox::internal {

// The live entities of ACIS data, in stream order (an entity's position is
// its number; records the reader steps over hold placeholders), and the
// data's header. The reader has checked every pointer's range and class, so
// the one-time completion step, which links each pointer to its entity,
// cannot fail.
class ACISBase_Model {
public:
  // Entities link each other in cycles (a loop's coedges, partners), so
  // the model clears every link before it releases them.
  virtual ~ACISBase_Model();

  ACISBase_Header& Header() noexcept { return myHeader; }
  const ACISBase_Header& Header() const noexcept { return myHeader; }
  std::vector<opencascade::handle<Standard_Transient>>& Entities() noexcept { return myEntities; }
  const std::vector<opencascade::handle<Standard_Transient>>& Entities() const noexcept { return myEntities; }
  // Millimetres per unit of the data.
  double LengthUnit() const noexcept { return myHeader.MillimetresPerUnit; }

  bool IsCompleted() const noexcept { return myCompleted; }
  virtual void Complete();

  // The entity of a number, or null outside the list.
  opencascade::handle<ACISBase_Entity> Entity(std::int32_t number) const;

private:
  ACISBase_Header myHeader;
  std::vector<opencascade::handle<Standard_Transient>> myEntities;
  bool myCompleted = false;
};

}  // namespace ferrox::internal
