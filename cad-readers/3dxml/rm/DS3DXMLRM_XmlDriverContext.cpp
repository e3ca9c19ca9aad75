/*
 * Registers entities under the current entry's name and their id, keeping them alive, and reports
 * unread elements through the shared set of names.
 */
#include "rm/DS3DXMLRM_XmlDriverContext.h"

#include "rm/DS3DXMLRM_Warning.h"
#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// The cast selects the other overload; without it this one would call itself without end.
void DS3DXMLRM_XmlDriverContext::AddToEntitiesMap(std::uint64_t id, const DS3DXMLSchema_BaseEntity& entity) {
  AddToEntitiesMap(id, static_cast<const Base_HandledObject&>(entity));
}

void DS3DXMLRM_XmlDriverContext::AddToEntitiesMap(std::uint64_t id, const Base_HandledObject& entity) {
  const DS3DXMLRM_URN urn{*myFile, id};
  if (myShared.Map.Find(urn)) return;  // the first registration wins
  myShared.Map.AddEntity(urn, entity);
  // The const is cast away because the owning pointer must change the reference count. A duplicate
  // id returns earlier, so its entity is neither mapped nor held here.
  myShared.Registered.emplace_back(const_cast<Base_HandledObject*>(&entity));
}

void DS3DXMLRM_XmlDriverContext::WarnUnread(const std::string& element, const std::string& type) const {
  // Only the element name is the key: the same name met again with another type gives no second
  // warning.
  if (!myWarned->insert(element).second) return;
  std::string text = "3DXML: element '" + element + "'";
  if (!type.empty()) text += " of type '" + type + "'";
  DS3DXMLRM_Warn(text + " in '" + *myFile + "' is not read.");
}

}  // namespace ferrox::internal
