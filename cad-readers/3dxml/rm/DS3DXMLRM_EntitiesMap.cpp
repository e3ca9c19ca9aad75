/*
 * Keeps the tables through which links find their targets: entities by URN and each entry's top
 * entity by entry name. The public adders all end in the two DoAdd methods, whose emplace leaves
 * an existing key alone, so the order of the calls decides which duplicate stays. Lookups give
 * null for an unknown key.
 */
#include "rm/DS3DXMLRM_EntitiesMap.h"

#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// Defined here because the conversion to Base_HandledObject needs the full class, which the header
// only forward-declares.
void DS3DXMLRM_EntitiesMap::AddEntity(const DS3DXMLRM_URN& urn, const DS3DXMLSchema_BaseEntity& entity) {
  DoAddEntity(urn, entity);
}

void DS3DXMLRM_EntitiesMap::AddFileRootEntity(const std::string& file, const DS3DXMLSchema_BaseEntity& entity) {
  DoAddFileRootEntity(file, entity);
}

void DS3DXMLRM_EntitiesMap::DoAddEntity(const DS3DXMLRM_URN& urn, const Base_HandledObject& entity) {
  myEntities.emplace(urn, &entity);
}

void DS3DXMLRM_EntitiesMap::DoAddFileRootEntity(const std::string& file, const Base_HandledObject& entity) {
  myFileRoots.emplace(file, &entity);
}

const Base_HandledObject* DS3DXMLRM_EntitiesMap::Find(const DS3DXMLRM_URN& urn) const {
  const auto found = myEntities.find(urn);
  return found == myEntities.end() ? nullptr : found->second;
}

const Base_HandledObject* DS3DXMLRM_EntitiesMap::FindFileRoot(const std::string& file) const {
  const auto found = myFileRoots.find(file);
  return found == myFileRoots.end() ? nullptr : found->second;
}

// The entity must already be registered under the key; otherwise nothing happens.
void DS3DXMLRM_EntitiesMap::AddFileRoot(const DS3DXMLRM_URN& urn) {
  if (const Base_HandledObject* entity = Find(urn)) DoAddFileRootEntity(urn.file, *entity);
}

void DS3DXMLRM_EntitiesMap::AddAll(const DS3DXMLRM_EntitiesMap& other) {
  for (const auto& [urn, entity] : other.myEntities) myEntities.emplace(urn, entity);
  for (const auto& [file, entity] : other.myFileRoots) myFileRoots.emplace(file, entity);
}

// Only the first miss stores its URN, later ones just count; both fields are mutable so that
// resolvers can report through a const map.
void DS3DXMLRM_EntitiesMap::NoteMissedLink(const DS3DXMLRM_URN& urn) const {
  if (myMissed++ == 0) myFirstMissed = urn;
}

}  // namespace ferrox::internal
