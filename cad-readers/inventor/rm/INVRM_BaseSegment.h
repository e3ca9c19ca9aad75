#pragma once

#include <cstdint>
#include <vector>

#include "schema/INVSchema_Entity.h"

namespace ferrox::internal {

// One segment of an Inventor document as read: the M section's record sizes
// and type-code table, and the entities made from the B section's records
// that have a driver, in record order. Each kind of segment picks its root
// among them.
//
// Links between records are counted pointers, and a damaged section can make
// them form cycles, so the segment keeps every link slot of its entities and
// clears them all before it releases the entities: a segment's links hold
// while the segment lives.
class INVRM_BaseSegment {
public:
  virtual ~INVRM_BaseSegment();

  // The segment's stored name, for messages.
  virtual const char* SegmentName() const = 0;
  // Called for each entity as it is made, before links are resolved.
  virtual void AddRootEntity(const INVSchema_EntityPtr& entity) = 0;

  std::vector<std::uint32_t> RecordSizes;
  std::vector<std::uint32_t> TypeCodes;
  // Each read record's index into TypeCodes, in record order (also of the
  // records without a driver), for summaries of a segment.
  std::vector<std::uint8_t> RecordTypeIndices;
  std::vector<INVSchema_EntityPtr> Entities;

  // Kept by the segment reader: the entities of records dropped for being
  // short (links may point into them) and every link slot of the section.
  void KeepLinks(std::vector<INVSchema_EntityPtr> dropped, const std::vector<INVSchema_EntityPtr*>& slots);

private:
  std::vector<INVSchema_EntityPtr> myDropped;
  std::vector<INVSchema_EntityPtr*> myLinkSlots;
};

}  // namespace ferrox::internal
