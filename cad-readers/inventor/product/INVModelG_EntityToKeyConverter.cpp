/*
 * Tells record types apart by dynamic_cast and folds the fields that identify a record into one
 * 64-bit key.
 */
#include "INVModelG_EntityToKeyConverter.h"

#include "schema/INVSchema_UFRxAssembly.h"

namespace ferrox::internal {

std::uint64_t INVModelG_EntityToKeyConverter::operator()(const INVSchema_Entity& entity) const {
  if (const auto* node = dynamic_cast<const INVSchema_Node*>(&entity)) {
    return Combine(Hash(node->Path), Hash(node->Name.ToUTF8().String()));
  }
  if (const auto* assembly = dynamic_cast<const INVSchema_UFRxAssembly*>(&entity)) {
    return Combine(Hash(assembly->Directory.ToUTF8().String()), assembly->Instances.size());
  }
  if (const auto* instance = dynamic_cast<const INVSchema_UFRxInstance*>(&entity)) {
    // The address gives same-named instances different keys, so a key holds no longer than its
    // record stays in memory.
    return Combine(Hash(instance->Name), reinterpret_cast<std::uintptr_t>(instance));
  }
  return 0;
}

}  // namespace ferrox::internal
