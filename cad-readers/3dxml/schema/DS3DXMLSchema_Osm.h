#pragma once

#include <boost/intrusive_ptr.hpp>

#include "schema/DS3DXMLSchema_BaseEntity.h"
#include "schema/DS3DXMLSchema_RenderingFeature.h"

namespace ferrox::internal {

// The root of an Osm document: its rendering feature, or none.
class DS3DXMLSchema_Osm : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    DS3DXMLSchema_Visit(*this, visitor, [&] {
      if (renderingFeature) renderingFeature->Accept(visitor);
    });
  }

  boost::intrusive_ptr<DS3DXMLSchema_RenderingFeature> renderingFeature;
};

}  // namespace ferrox::internal
