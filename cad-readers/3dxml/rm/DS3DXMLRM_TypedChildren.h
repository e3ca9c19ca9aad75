#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "base/DS3DXMLBase_XMLNode.h"
#include "rm/DS3DXMLRM_DriverTable.h"
#include "rm/DS3DXMLRM_XmlDriverContext.h"

namespace ferrox::internal {

// Whether the element is of the wanted type: its name is the type, or else
// its xsi:type value is.
inline bool IsOfType(const DS3DXMLBase_XMLNode& node, const std::string& type) {
  return node.Name() == type || node.AttributeValue("xsi:type") == type;
}

// A new entity of the wanted type read from the element, by the driver of
// that type whatever the element's own name; no "id" is registered. Null for
// a null node, an element of another type, or a type without driver.
template <class T>
boost::intrusive_ptr<T> PasteChildOfType(const DS3DXMLBase_XMLNode& node, const std::string& type,
                                         DS3DXMLRM_XmlDriverContext& context) {
  if (node.IsNull() || !IsOfType(node, type)) return {};
  const DS3DXMLRM_BaseDriver<T>* driver = DS3DXMLRM_DriverTable<T>::Find(type);
  if (!driver) return {};
  boost::intrusive_ptr<T> entity = driver->CreateEntity();
  driver->Paste(node, entity, context);
  return entity;
}

// PasteChildOfType over every child element, appending what it makes.
template <class T>
void ReadChildrenOfType(const DS3DXMLBase_XMLNode& node, const std::string& type,
                        DS3DXMLRM_XmlDriverContext& context, std::vector<boost::intrusive_ptr<T>>& list) {
  const std::vector<DS3DXMLBase_XMLNode> elements = node.GetAllChildren("");
  std::vector<boost::intrusive_ptr<T>> read;
  read.reserve(elements.size());
  for (const DS3DXMLBase_XMLNode& child : elements) {
    if (auto entity = PasteChildOfType<T>(child, type, context)) read.push_back(std::move(entity));
  }
  list.insert(list.end(), read.begin(), read.end());
}

}  // namespace ferrox::internal
