#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "schema/INVSchema_Entity.h"

namespace ferrox::internal {

// The links between the records of one B section: slots recorded while the
// records are read receive their targets, by record number, once the whole
// section has been read.
class INVRM_EntityLinkResolver {
public:
  INVRM_EntityLinkResolver();

  // The slot must stay where it is until Resolve. Callers clear bit 31.
  void AddLink(std::uint32_t target, INVSchema_EntityPtr& slot);
  // The first entity registered under a number stays.
  void AddEntity(std::uint32_t number, INVSchema_EntityPtr entity);
  // Fills every slot whose number names an entity; the others keep their
  // value.
  void Resolve();
  // Every slot recorded, resolved or not.
  std::vector<INVSchema_EntityPtr*> LinkSlots() const;


private:
  std::unordered_multimap<std::uint32_t, INVSchema_EntityPtr*> myLinks;
  std::unordered_map<std::uint32_t, INVSchema_EntityPtr> myEntities;
};

}  // namespace ferrox::internal
