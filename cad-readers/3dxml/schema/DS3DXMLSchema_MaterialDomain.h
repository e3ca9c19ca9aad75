#pragma once

#include <string>

#include "schema/DS3DXMLSchema_BaseEntity.h"
#include "schema/DS3DXMLSchema_RenderingFeature.h"

namespace ferrox::internal {

// A material domain ("MaterialDomain"); a rendering domain links the
// rendering feature of the Osm document it names.
class DS3DXMLSchema_MaterialDomain : public DS3DXMLSchema_BaseEntity {
public:
  void Accept(DS3DXMLBase_EntityVisitor& visitor) const override {
    DS3DXMLSchema_Visit(*this, visitor, [&] {
      if (renderingFeature) renderingFeature->Accept(visitor);
    });
  }

  std::string name;
  std::string version;
  std::string format;
  const DS3DXMLSchema_RenderingFeature* renderingFeature = nullptr;
};

}  // namespace ferrox::internal
