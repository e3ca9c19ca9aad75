#pragma once

#include <string>
#include <unordered_set>

#include "rm/DS3DXMLRM_XmlDriverContext.h"

namespace ferrox::internal {

// The parser's context for one XML entry: the entry's name and the parser's
// map, resolvers and kept entities, from which the drivers' contexts are
// made.
class DS3DXMLRM_XmlParserContext {
public:
  DS3DXMLRM_XmlParserContext(const std::string& file, DS3DXMLRM_XmlDriverContext::Shared shared)
      : myFile(file), myShared(shared) {}

  DS3DXMLRM_XmlDriverContext MakeDriverContext() { return {myFile, myShared, myWarned}; }
  void SetFileRoot(const Base_HandledObject& entity) { myShared.Map.AddFileRootEntity(myFile, entity); }
  void SetFileRoot(std::uint64_t id) { myShared.Map.AddFileRoot({myFile, id}); }
  void AddToEntityMap(std::uint64_t id, const Base_HandledObject& entity) {
    MakeDriverContext().AddToEntitiesMap(id, entity);
  }
  static std::uint64_t UndefinedId() { return DS3DXMLRM_XmlDriverContext::UndefinedId(); }

private:
  const std::string& myFile;
  DS3DXMLRM_XmlDriverContext::Shared myShared;
  std::unordered_set<std::string> myWarned;  // element names warned about in this entry
};

}  // namespace ferrox::internal
