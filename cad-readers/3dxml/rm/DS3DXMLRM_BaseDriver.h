#pragma once

#include <boost/intrusive_ptr.hpp>

#include "base/DS3DXMLBase_XMLNode.h"
#include "rm/DS3DXMLRM_XmlDriverContext.h"

namespace ferrox::internal {

// Makes the entities of one class from XML elements: CreateEntity gives a
// fresh entity, Paste fills it from an element and reports ids and links
// through the context. Drivers have no state; one serves the process.
template <class T>
class DS3DXMLRM_BaseDriver {
public:
  virtual ~DS3DXMLRM_BaseDriver() = default;
  virtual void Paste(const DS3DXMLBase_XMLNode& node, boost::intrusive_ptr<T>& entity,
                     DS3DXMLRM_XmlDriverContext& context) const = 0;
  virtual boost::intrusive_ptr<T> CreateEntity() const = 0;
};

}  // namespace ferrox::internal
