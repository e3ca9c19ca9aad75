/*
 * Collects link slots and numbered entities in two tables, in whatever order they come, and joins
 * them in Resolve, so a record may refer to one read later.
 */
#include "INVRM_EntityLinkResolver.h"

namespace ferrox::internal {

INVRM_EntityLinkResolver::INVRM_EntityLinkResolver() {
  myLinks.max_load_factor(1.0f);
  myEntities.max_load_factor(1.0f);
}

void INVRM_EntityLinkResolver::AddLink(std::uint32_t target, INVSchema_EntityPtr& slot) {
  // A multimap, since several slots may wait for the same record number.
  myLinks.emplace(target, &slot);
}

void INVRM_EntityLinkResolver::AddEntity(std::uint32_t number, INVSchema_EntityPtr entity) {
  myEntities.emplace(number, std::move(entity));
}

void INVRM_EntityLinkResolver::Resolve() {
  for (const auto& [target, slot] : myLinks) {
    const auto found = myEntities.find(target);
    if (found != myEntities.end()) {
      *slot = found->second;
    }
  }
}

std::vector<INVSchema_EntityPtr*> INVRM_EntityLinkResolver::LinkSlots() const {
  std::vector<INVSchema_EntityPtr*> slots;
  slots.reserve(myLinks.size());
  for (const auto& link : myLinks) {
    slots.push_back(link.second);
  }
  return slots;
}

}  // namespace ferrox::internal
