#include "INVRM_BaseSegment.h"

namespace ferrox::internal {

void INVRM_BaseSegment::KeepLinks(std::vector<INVSchema_EntityPtr> dropped,
                                  const std::vector<INVSchema_EntityPtr*>& slots) {
  for (INVSchema_EntityPtr& entity : dropped) {
    myDropped.push_back(std::move(entity));
  }
  myLinkSlots.insert(myLinkSlots.end(), slots.begin(), slots.end());
}

INVRM_BaseSegment::~INVRM_BaseSegment() {
  // Every slot lies in an entity this segment still holds, so clearing them
  // first breaks any cycle. The entities go from the last to the first.
  for (INVSchema_EntityPtr* slot : myLinkSlots) {
    slot->reset();
  }
  myDropped.clear();
  while (!Entities.empty()) {
    Entities.pop_back();
  }
}

}  // namespace ferrox::internal
