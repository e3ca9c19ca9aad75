#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "base/DS3DXMLBase_XMLNode.h"
#include "rm/DS3DXMLRM_DriverTable.h"
#include "rm/DS3DXMLRM_XmlAtomicParser.h"
#include "rm/DS3DXMLRM_XmlDriverContext.h"

namespace ferrox::internal {

// Reads one element into a new entity of family T: the driver of its
// xsi:type value, else of its name, creates and fills it, and a non-blank
// "id" registers it in the current entry. An element no driver knows leaves
// the target as it was and, when `warn` is set, is named in a warning.
// Returns whether a driver was found.
template <class T>
bool ReadEntity(const DS3DXMLBase_XMLNode& node, boost::intrusive_ptr<T>& target,
                DS3DXMLRM_XmlDriverContext& context, bool warn = true) {
  const std::string type = node.AttributeValue("xsi:type");
  const DS3DXMLRM_BaseDriver<T>* driver = DS3DXMLRM_DriverTable<T>::Find(type);
  if (!driver) driver = DS3DXMLRM_DriverTable<T>::Find(node.Name());
  if (!driver) {
    if (warn) context.WarnUnread(node.Name(), type);
    return false;
  }
  target = driver->CreateEntity();
  driver->Paste(node, target, context);
  unsigned long id = DS3DXMLRM_XmlDriverContext::UndefinedId();
  DS3DXMLRM_XmlAtomicParser::Parse(node.AttributeValue("id"), id);
  if (id != DS3DXMLRM_XmlDriverContext::UndefinedId()) context.AddToEntitiesMap(id, *target);
  return true;
}

// Reads every child element of the node with ReadEntity and appends what it
// made, in document order. Text nodes add nothing.
template <class T>
void CollectChildEntities(const DS3DXMLBase_XMLNode& node, DS3DXMLRM_XmlDriverContext& context,
                          std::vector<boost::intrusive_ptr<T>>& children, bool warn = true) {
  const std::vector<DS3DXMLBase_XMLNode> elements = node.GetAllChildren("");
  children.reserve(children.size() + elements.size());
  for (const DS3DXMLBase_XMLNode& child : elements) {
    boost::intrusive_ptr<T> entity;
    if (ReadEntity(child, entity, context, warn) && entity) children.push_back(std::move(entity));
  }
}

}  // namespace ferrox::internal
