#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "rm/DS3DXMLRM_EntitiesMap.h"
#include "rm/DS3DXMLRM_LinkResolvers.h"

namespace ferrox::internal {

class DS3DXMLSchema_BaseEntity;

// What the parser shares with the drivers while one entry is read: the
// current entry's name, the entities map, the resolver list, the entities
// kept alive for the map, and the element names already warned about in
// this entry. A small value object over references to the parser's own.
class DS3DXMLRM_XmlDriverContext {
public:
  struct Shared {
    DS3DXMLRM_EntitiesMap& Map;
    DS3DXMLRM_LinkResolvers& Resolvers;
    // Every registered entity, held so that no link can reach one that its
    // parent dropped; the model keeps this list.
    std::vector<boost::intrusive_ptr<Base_HandledObject>>& Registered;
  };

  DS3DXMLRM_XmlDriverContext(const std::string& file, Shared shared, std::unordered_set<std::string>& warned)
      : myFile(&file), myShared(shared), myWarned(&warned) {}

  static std::uint64_t UndefinedId() { return ~std::uint64_t(0); }

  void AddToEntitiesMap(std::uint64_t id, const DS3DXMLSchema_BaseEntity& entity);
  void AddToEntitiesMap(std::uint64_t id, const Base_HandledObject& entity);
  void AddLinkResolver(std::unique_ptr<DS3DXMLRM_BaseLinkResolver>&& resolver) {
    myShared.Resolvers.Add(std::move(resolver));
  }
  DS3DXMLRM_URN MakeCurrentFileURN() const { return {*myFile, 0}; }
  const std::string& CurrentFile() const { return *myFile; }

  // "3DXML: element '<name>' in '<entry>' is not read." (with the type when
  // there is one), once per element name and entry.
  void WarnUnread(const std::string& element, const std::string& type) const;

private:
  const std::string* myFile;
  Shared myShared;
  std::unordered_set<std::string>* myWarned;
};

}  // namespace ferrox::internal
