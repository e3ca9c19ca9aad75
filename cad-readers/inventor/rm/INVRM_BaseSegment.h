#pragma once

#include <cstdint>
#include <vector>

#include "schema/INVSchema_Entity.h"

namespace ferrox::internal {

// One segment of an Inventor document as read: the M section's record sizes
// and type-code table, and the entities made from the B section's records
// that have a driver, in record order. Each kind of segment picks its root
// among them.
class INVRM_BaseSegment {
public:
  virtual ~INVRM_BaseSegment();

  // The segment's stored name, for messages.
  virtual const char* SegmentName() const = 0;
  // Called for each entity as it is made, before links are resolved.
  virtual void AddRootEntity(const INVSchema_EntityPtr& entity) = 0;

  std::vector<std::uint32_t> RecordSizes;
  std::vector<std::uint32_t> TypeCodes;
  std::vector<INVSchema_EntityPtr> Entities;
};

}  // namespace ferrox::internal
