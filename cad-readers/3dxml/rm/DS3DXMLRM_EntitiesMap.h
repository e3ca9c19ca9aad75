#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "kit/Base/Base_HandledObject.h"
#include "rm/DS3DXMLRM_URN.h"

namespace ferrox::internal {

class DS3DXMLSchema_BaseEntity;

// Entities by key (entry name and id) and each entry's top entity by entry
// name. The map holds plain pointers and releases nothing; the parser keeps
// every registered entity alive as long as its model (see
// DS3DXMLRM_XmlDriverContext::AddToEntitiesMap). The first registration
// under a key wins; later ones are dropped silently.
// It also counts the links that found nothing, for the parser's summary.
class DS3DXMLRM_EntitiesMap {
public:
  void AddEntity(const DS3DXMLRM_URN& urn, const DS3DXMLSchema_BaseEntity& entity);
  void AddEntity(const DS3DXMLRM_URN& urn, const Base_HandledObject& entity) { DoAddEntity(urn, entity); }
  const Base_HandledObject* Find(const DS3DXMLRM_URN& urn) const;

  void AddFileRootEntity(const std::string& file, const DS3DXMLSchema_BaseEntity& entity);
  void AddFileRootEntity(const std::string& file, const Base_HandledObject& entity) {
    DoAddFileRootEntity(file, entity);
  }
  const Base_HandledObject* FindFileRoot(const std::string& file) const;
  // Makes the entity under the key the root of the key's entry, if any.
  void AddFileRoot(const DS3DXMLRM_URN& urn);

  // Adds the other map's entities and entry tops, under the same first-wins
  // rule; its counts of missed links are not taken.
  void AddAll(const DS3DXMLRM_EntitiesMap& other);

  // A link that found nothing or an entity of another class.
  void NoteMissedLink(const DS3DXMLRM_URN& urn) const;
  std::size_t MissedLinks() const { return myMissed; }
  const DS3DXMLRM_URN& FirstMissedLink() const { return myFirstMissed; }

private:
  void DoAddEntity(const DS3DXMLRM_URN& urn, const Base_HandledObject& entity);
  void DoAddFileRootEntity(const std::string& file, const Base_HandledObject& entity);

  std::unordered_map<DS3DXMLRM_URN, const Base_HandledObject*, DS3DXMLRM_URNHash> myEntities;
  std::unordered_map<std::string, const Base_HandledObject*> myFileRoots;
  mutable std::size_t myMissed = 0;
  mutable DS3DXMLRM_URN myFirstMissed;
};

}  // namespace ferrox::internal
