#pragma once

#include "rm/DS3DXMLRM_BaseDriver.h"
#include "schema/DS3DXMLSchema_BaseEntity.h"

namespace ferrox::internal {

// The driver of the 3DXML document entity E. Each entity's Paste is defined
// beside the entities of its kind.
template <class E>
class DS3DXMLRM_XMLEntityDriver : public DS3DXMLRM_BaseDriver<DS3DXMLSchema_BaseEntity> {
public:
  void Paste(const DS3DXMLBase_XMLNode& node, boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>& entity,
             DS3DXMLRM_XmlDriverContext& context) const override;
  boost::intrusive_ptr<DS3DXMLSchema_BaseEntity> CreateEntity() const override {
    return boost::intrusive_ptr<DS3DXMLSchema_BaseEntity>(new E());
  }
};

}  // namespace ferrox::internal
